/*
 * Resolves typed paths and picks an existing folder for pickers to open in.
 */
#include "app/TypedPaths.h"

#include "base/PathTerms.h"
#include "engine/BuildOptions.h"
#include "platform/UserPaths.h"

#include <QDir>

namespace ornivo
{

QString PathAsTyped(const QString& text)
{
    // Trimming comes first, so a leading blank cannot hide the "~".
    return platform::AbsoluteFromWorkingFolder(platform::ExpandHomeFolder(TrimText(text)));
}

QString PickerStartFolder(const QString& text, bool namesFile)
{
    const QString path = PathAsTyped(text);
    const QString folder = namesFile ? ExtractFilePath(path) : path;
    return !folder.isEmpty() && DirectoryExists(folder) ? folder : QDir::homePath();
}

} // namespace ornivo
