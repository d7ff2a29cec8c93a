#pragma once
// Reading and writing the Results Viewer's text files, apart from the window so it can be tested.
#include <QString>

namespace ornivo
{

// Decodes a text file's bytes with DecodeText (byte-order mark, else UTF-8, else Latin-1, so
// that no character is lost). Line breaks (CR LF, CR, LF) become LF;
// one final line break is dropped, since it ends the last line rather than starting a new one.
QString DecodeViewerText(const QByteArray& bytes);

// Reads a file with DecodeViewerText; false with an error text when it cannot be read.
bool ReadViewerFile(const QString& fileName, QString& text, QString& error);

// Writes the text as UTF-8 without a byte-order mark, each line ended by LF. The file is
// replaced atomically, so a failed write leaves the old file whole; false with an error text.
bool WriteViewerFile(const QString& fileName, const QString& text, QString& error);

// The name a Save through the dialog writes: the chosen name when its extension is ".txt" in any
// letter case, else the chosen name with ".txt" appended.
QString ViewerSaveName(const QString& chosen);

} // namespace ornivo
