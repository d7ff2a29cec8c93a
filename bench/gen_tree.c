/* Makes the benchmark's synthetic tree, the same on every machine for a given seed:
 *   gen_tree ROOT FILES FOLDERS SEED
 * Names mix letter case, hyphens, accents and CJK; sizes (sparse, by ftruncate) range from
 * empty to gigabytes; times spread over twenty years. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static unsigned long long state;

static unsigned next(void) /* splitmix64: fixed output for a seed, no libc dependence */
{
    unsigned long long z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return (unsigned)((z ^ (z >> 31)) >> 32);
}

static const char* const parts[] = {"report", "Photo",  "ARCHIVE",  "notes", "Backup", "draft",
                                    "Final",  "old",    "misc",     "Data",  "résumé", "Über",
                                    "niño",   "façade", "Ångström", "文件",  "資料",   "写真",
                                    "日本語", "音楽",   "a",        "B",     "x-ray",  "e-mail",
                                    "re-do",  "2021",   "v2",       "copy",  "Tmp",    "Projekt"};
static const char* const exts[] = {"txt",    "TXT", "doc",  "pdf", "jpg", "JPEG", "png",
                                   "mp3",    "avi", "zip",  "exe", "c",   "h",    "log",
                                   "tar.gz", "",    "html", "xls", "iso", "md"};
#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

static void make_name(char* out, size_t size, int is_dir, unsigned serial)
{
    int n = 1 + next() % 3;
    size_t len = 0;
    for (int i = 0; i < n; ++i)
    {
        const char* sep = i == 0 ? "" : (next() % 2 ? "-" : (next() % 2 ? "_" : " "));
        len += snprintf(out + len, size - len, "%s%s", sep, parts[next() % COUNT(parts)]);
    }
    len += snprintf(out + len, size - len, "%s%u", next() % 2 ? "-" : "", serial);
    if (!is_dir)
    {
        const char* ext = exts[next() % COUNT(exts)];
        if (*ext)
            snprintf(out + len, size - len, ".%s", ext);
    }
}

static long long pick_size(void)
{
    switch (next() % 8)
    {
    case 0:
        return 0;
    case 1:
    case 2:
    case 3:
        return next() % 4096;
    case 4:
    case 5:
        return next() % (1 << 20);
    case 6:
        return (long long)(next() % 512) << 20;
    default:
        return (long long)(next() % 6) << 30;
    }
}

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        fprintf(stderr, "usage: gen_tree ROOT FILES FOLDERS SEED\n");
        return 2;
    }
    const char* root = argv[1];
    unsigned files = (unsigned)strtoul(argv[2], NULL, 10);
    unsigned folders = (unsigned)strtoul(argv[3], NULL, 10);
    state = strtoull(argv[4], NULL, 10);
    if (mkdir(root, 0755) != 0 && errno != EEXIST)
    {
        perror(root);
        return 1;
    }
    char** paths = calloc(folders + 1, sizeof(char*));
    paths[0] = strdup(root);
    char name[256], path[4096];
    for (unsigned i = 1; i <= folders; ++i)
    {
        /* A parent drawn from all earlier folders gives a random recursive tree: depth grows
         * like ln(FOLDERS) (about 10 here), as in real home folders. */
        unsigned parent = next() % i;
        make_name(name, sizeof name, 1, i);
        snprintf(path, sizeof path, "%s/%s", paths[parent], name);
        if (mkdir(path, 0755) != 0 && errno != EEXIST)
        {
            perror(path);
            return 1;
        }
        paths[i] = strdup(path);
    }
    const time_t base = 1000000000; /* 2001 */
    for (unsigned i = 0; i < files; ++i)
    {
        make_name(name, sizeof name, 0, i);
        if (next() % 50 == 0)
            name[0] = '.'; /* a few hidden files */
        snprintf(path, sizeof path, "%s/%s", paths[next() % (folders + 1)], name);
        int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
        {
            perror(path);
            return 1;
        }
        if (ftruncate(fd, pick_size()) != 0)
            perror(path);
        struct timespec t[2] = {{base + next() % 630000000, 0}, {base + next() % 630000000, 0}};
        futimens(fd, t);
        close(fd);
    }
    return 0;
}
