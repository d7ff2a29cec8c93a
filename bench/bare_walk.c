/* Baselines for the listing benchmark: the least work a full walk of a tree can do, on one
 * thread, reading folders with getdents64 on the open descriptor (no per-folder fstat).
 *   bare_walk getdents DIR  reads every folder, nothing more ("readdir" is the same)
 *   bare_walk statx DIR     also asks statx for size and times of every entry
 * Prints the number of entries (and the byte total) so the work cannot be skipped. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

struct linux_dirent64
{
    unsigned long long d_ino;
    long long d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

static unsigned long long entries, bytes, times;
static int with_statx;

enum
{
    kBuffer = 32768,
    kLevels = 512
};
static char* buffers[kLevels]; /* one per depth, made once: no allocation per folder */

static void walk(int dirfd, int depth)
{
    if (depth >= kLevels)
    {
        close(dirfd);
        return;
    }
    if (!buffers[depth])
        buffers[depth] = malloc(kBuffer);
    char* buffer = buffers[depth];
    long n;
    while ((n = syscall(SYS_getdents64, dirfd, buffer, kBuffer)) > 0)
    {
        for (long pos = 0; pos < n;)
        {
            const struct linux_dirent64* e = (const struct linux_dirent64*)(buffer + pos);
            pos += e->d_reclen;
            if (e->d_name[0] == '.'
                && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
                continue;
            ++entries;
            int is_dir = e->d_type == DT_DIR;
            if (with_statx)
            {
                struct statx st;
                if (statx(dirfd, e->d_name, AT_SYMLINK_NOFOLLOW,
                          STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &st)
                    == 0)
                {
                    bytes += st.stx_size;
                    times ^= (unsigned long long)st.stx_mtime.tv_sec ^ st.stx_btime.tv_sec;
                    is_dir = S_ISDIR(st.stx_mode);
                }
            }
            if (is_dir)
            {
                int sub = openat(dirfd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0)
                    walk(sub, depth + 1);
            }
        }
    }
    close(dirfd);
}

int main(int argc, char** argv)
{
    if (argc != 3
        || (strcmp(argv[1], "getdents") != 0 && strcmp(argv[1], "readdir") != 0
            && strcmp(argv[1], "statx") != 0))
    {
        fprintf(stderr, "usage: bare_walk getdents|statx DIR\n");
        return 2;
    }
    with_statx = strcmp(argv[1], "statx") == 0;
    int fd = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
    {
        perror(argv[2]);
        return 1;
    }
    walk(fd, 0);
    printf("%llu entries, %llu bytes, %llx\n", entries, bytes, times);
    return 0;
}
