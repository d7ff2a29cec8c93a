/*
 * Flushes a descriptor's data to disk, restarting after signals.
 */
#include "platform/FileSync.h"

#include <cerrno>
#include <unistd.h>

namespace ornivo::platform
{

int SyncFileData(int fd)
{
    int result;
    do
        result = ::fdatasync(fd);
    while (result != 0 && errno == EINTR);
    // errno is per thread; a returned value can cross threads.
    return result == 0 ? 0 : errno;
}

} // namespace ornivo::platform
