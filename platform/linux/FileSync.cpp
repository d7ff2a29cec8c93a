#include "platform/FileSync.h"

#include <cerrno>
#include <unistd.h>

namespace ornivo::platform
{

bool SyncFileData(int fd)
{
    int result;
    do
        result = ::fdatasync(fd);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace ornivo::platform
