// Preloaded into ornivo-list by a test: the first fdatasync of a file whose path holds
// $ORNIVO_FAIL_SYNC fails with EIO, as a disk's write error does; later ones succeed, as the
// kernel tells such an error only once to each open file. Syncs of other files (the listing's,
// made at the same time on another thread) pass untouched and never use up the one failure.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int IsAimedAt(int fd, const char* mark)
{
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    return strstr(path, mark) != NULL;
}

int fdatasync(int fd)
{
    static int failed;
    const char* mark = getenv("ORNIVO_FAIL_SYNC");
    // The path is matched first: the flag is taken only by the file aimed at.
    if (mark && IsAimedAt(fd, mark) && !__atomic_exchange_n(&failed, 1, __ATOMIC_SEQ_CST))
    {
        errno = EIO;
        return -1;
    }
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    return real(fd);
}
