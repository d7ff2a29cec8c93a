#pragma once
// Paths as the user types them into the window's fields, read one way everywhere: Build, the
// results shortcuts, Append, the picture and the histories.
#include <QString>

namespace ornivo
{

// A path field's text as the user means it: trimmed, "~" and "~/..." expanded to the home
// folder, a relative path made absolute against the working folder. Empty stays empty.
QString PathAsTyped(const QString& text);

// The folder a picker opens in for a field's text: the folder it names (the file's folder when
// namesFile) when that exists, else the home folder.
QString PickerStartFolder(const QString& text, bool namesFile);

} // namespace ornivo
