#pragma once
// Content digests of files, for the file system's ReadDigest.
#include "platform/FileSystem.h"

namespace ornivo::platform
{

// The SHA-256 of the regular file at `path` (not following a final symbolic link); false when
// it cannot be opened or read, is no regular file, or `stop` is set before the end.
bool Sha256OfFile(const char* path, ContentDigest& digest, const std::atomic<bool>& stop);

} // namespace ornivo::platform
