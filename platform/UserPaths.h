#pragma once
// Paths as a user of this system types them: "~" for the home folder, and folders relative to
// the folder the program was started in.
#include <QString>

namespace ornivo::platform
{

// "~" alone or at the start of "~/..." becomes the home folder; any other text ("~user",
// "a/~", "") is returned unchanged.
QString ExpandHomeFolder(const QString& text);

// A relative path taken relative to the working folder and made absolute ("." and ".." parts
// resolved, a trailing "/" kept); an absolute or empty path is returned unchanged.
QString AbsoluteFromWorkingFolder(const QString& path);

} // namespace ornivo::platform
