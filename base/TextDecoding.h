#pragma once
// The one reading of text files shared by the Append merge, the Results Viewer and the picture
// export, so a file shows the same letters wherever it is opened.
#include <QByteArray>
#include <QString>

namespace ornivo
{

// A byte-order mark (UTF-8, UTF-16 or UTF-32, either order) selects that encoding and is
// dropped. Without one the system's encoding, UTF-8, is used; a file that is not valid UTF-8 is
// read as Latin-1 instead, one character per byte, so no old byte is lost or replaced.
QString DecodeText(const QByteArray& bytes);

} // namespace ornivo
