// Preloaded into ornivo-list by a test: the first sync (fsync or fdatasync) of a file whose path
// holds $ORNIVO_PAUSE_SYNC makes the file $ORNIVO_PAUSE_DIR/paused and waits until the test makes
// $ORNIVO_PAUSE_DIR/go. The run is held there with its results written but not yet in place, so
// the test can look at what the run holds meanwhile. Other files' syncs pass untouched.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void PauseIfAimedAt(int fd)
{
    static int paused;
    const char* mark = getenv("ORNIVO_PAUSE_SYNC");
    const char* dir = getenv("ORNIVO_PAUSE_DIR");
    if (!mark || !dir)
        return;
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return;
    path[n] = '\0';
    if (!strstr(path, mark) || __atomic_exchange_n(&paused, 1, __ATOMIC_SEQ_CST))
        return;
    char flag[4096];
    snprintf(flag, sizeof flag, "%s/paused", dir);
    const int made = open(flag, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (made >= 0)
        close(made);
    snprintf(flag, sizeof flag, "%s/go", dir);
    // Bounded (a minute) so a test that fails before it lets go leaves no process behind.
    const struct timespec tick = {0, 2000000};
    for (int i = 0; i < 30000 && access(flag, F_OK) != 0; ++i)
        nanosleep(&tick, NULL);
}

int fdatasync(int fd)
{
    PauseIfAimedAt(fd);
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    return real(fd);
}

int fsync(int fd)
{
    PauseIfAimedAt(fd);
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    return real(fd);
}
