#pragma once
// What a path names, judged by what it finally leads to: one answer for every caller (the
// outputs' checks, the ignore files' .git).
#include <QByteArray>
#include <QString>

namespace ornivo::platform
{

enum class PathKind
{
    Absent,       // nothing there (a folder on the way missing counts too)
    Regular,      // a regular file, or a symbolic link to one
    Folder,       // a folder, or a link to one
    Special,      // a FIFO, socket or device, or a link to one
    DanglingLink, // a symbolic link whose target does not exist
    Unknown       // the system would not say (no permission, a loop of links)
};

// The path judged by what it finally names; a symbolic link by its target.
PathKind KindOfPath(const QString& path);
PathKind KindOfPath(const QByteArray& path); // raw bytes, as the walk holds them

} // namespace ornivo::platform
