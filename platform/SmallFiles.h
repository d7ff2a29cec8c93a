#pragma once
// Small files read whole: the ignore files of ornivo-list. What a path names: PathKind.h.
#include "platform/PathKind.h"

#include <QByteArray>
#include <cstddef>

namespace ornivo::platform
{

// The absolute path without symbolic links, "." or ".." (empty when it does not resolve).
QByteArray RealPath(const QByteArray& path);

// Reads the regular file `path` (raw bytes) whole. 0 on success; ENOENT or ENOTDIR when
// nothing is there; otherwise why it could not be read: ELOOP for a symbolic link when
// `followLinks` is false, EISDIR for a folder, EINVAL for a FIFO, device or socket (never
// opened for reading, so nothing blocks), EFBIG above `limit` bytes, or the system's error.
int ReadSmallFile(const QByteArray& path, bool followLinks, std::size_t limit, QByteArray* bytes);

} // namespace ornivo::platform
