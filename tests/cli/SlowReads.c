// Preloaded into ornivo-list by a test: every directory read (getdents64) of a folder whose path
// holds $ORNIVO_SLOW_READS_UNDER waits $ORNIVO_SLOW_READS_MS first, as on a slow network share,
// and says so on standard error ("slow read: PATH"), so a test knows the walk has begun.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static void SlowRead(long fd)
{
    const char* under = getenv("ORNIVO_SLOW_READS_UNDER");
    const char* ms = getenv("ORNIVO_SLOW_READS_MS");
    if (!under || !ms)
        return;
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%ld", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return;
    path[n] = '\0';
    if (!strstr(path, under))
        return;
    char line[4200];
    const int length = snprintf(line, sizeof line, "slow read: %s\n", path);
    if (length > 0)
        (void)!write(2, line, (size_t)length < sizeof line ? (size_t)length : sizeof line - 1);
    const long wait = atol(ms);
    struct timespec delay = {wait / 1000, (wait % 1000) * 1000000L};
    nanosleep(&delay, NULL);
}

// The walk reads folders through syscall(SYS_getdents64, ...); every other call passes as is.
long syscall(long number, ...)
{
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_getdents64)
        SlowRead(a[0]);
    long (*real)(long, ...) = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
