/* Makes the benchmark's synthetic trees, the same on every machine for a given seed:
 *   gen_tree ROOT FILES FOLDERS SEED          long names mixing case, hyphens, accents, CJK
 *   gen_tree --source ROOT ENTRIES SEED       a source tree: short ASCII names, 5-30 files a
 *                                             folder, nesting up to 12 deep, ENTRIES in all
 *   gen_tree --flat ROOT FILES SEED           one folder of short ASCII names
 * Sizes (sparse, by ftruncate) range from empty to gigabytes; times spread over twenty years. */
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

static const char* const words[] = {"src",   "lib", "util", "core", "io", "net", "test", "doc",
                                    "main",  "api", "impl", "x",    "fs", "tmp", "cfg",  "gui",
                                    "parse", "ast", "db",   "log",  "ui", "app", "base", "str"};
static const char* const src_exts[] = {"c", "h", "cpp", "hpp", "py", "txt", "md", "o", "json", ""};

static void make_source_name(char* out, size_t size, int is_dir, unsigned serial)
{
    size_t len = (size_t)snprintf(out, size, "%s", words[next() % COUNT(words)]);
    if (next() % 2)
        len += (size_t)snprintf(out + len, size - len, "_%s", words[next() % COUNT(words)]);
    len += (size_t)snprintf(out + len, size - len, "%u", serial % 1000);
    const char* ext = is_dir ? "" : src_exts[next() % COUNT(src_exts)];
    if (*ext)
        snprintf(out + len, size - len, ".%s", ext);
}

static int make_file(const char* path)
{
    const time_t base = 1000000000; /* 2001 */
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        perror(path);
        return -1;
    }
    if (ftruncate(fd, pick_size()) != 0)
        perror(path);
    struct timespec t[2] = {{base + next() % 630000000, 0}, {base + next() % 630000000, 0}};
    futimens(fd, t);
    close(fd);
    return 0;
}

/* Folders made depth first with a random count of subfolders each, so the nesting reaches 12
 * on some paths; every folder gets 5-30 files until ENTRIES are made. */
static int source_tree(const char* root, unsigned long entries)
{
    enum
    {
        kMaxDepth = 12
    };
    char path[4096], name[128];
    /* Explicit stack of folder paths (depth first): a path and how many subfolders it gets. */
    char* stack[kMaxDepth + 1];
    int subs_left[kMaxDepth + 1];
    unsigned long made = 0;
    unsigned serial = 0;
    int top = 0;
    stack[0] = strdup(root);
    subs_left[0] = 1 << 30; /* the root keeps taking subfolders until the count is reached */
    for (;;)
    {
        /* A new folder: its files, then decide its subfolders. */
        unsigned n = 5 + next() % 26;
        for (unsigned i = 0; i < n && made < entries; ++i, ++made)
        {
            make_source_name(name, sizeof name, 0, serial++);
            if (next() % 50 == 0)
                name[0] = '.';
            snprintf(path, sizeof path, "%s/%s", stack[top], name);
            if (make_file(path) != 0)
                return 1;
        }
        if (top > 0)
            subs_left[top] = top >= kMaxDepth ? 0 : (int)(next() % 4);
        while (top >= 0 && subs_left[top] == 0)
            free(stack[top--]);
        if (top < 0 || made >= entries)
            break;
        --subs_left[top];
        make_source_name(name, sizeof name, 1, serial++);
        snprintf(path, sizeof path, "%s/%s", stack[top], name);
        if (mkdir(path, 0755) != 0 && errno != EEXIST)
        {
            perror(path);
            return 1;
        }
        ++made;
        stack[++top] = strdup(path);
    }
    return 0;
}

static int flat_tree(const char* root, unsigned long files)
{
    char path[4096], name[128];
    for (unsigned long i = 0; i < files; ++i)
    {
        make_source_name(name, sizeof name, 0, (unsigned)i);
        snprintf(path, sizeof path, "%s/%s_%lu", root, name, i);
        if (make_file(path) != 0)
            return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 5 && (strcmp(argv[1], "--source") == 0 || strcmp(argv[1], "--flat") == 0))
    {
        state = strtoull(argv[4], NULL, 10);
        if (mkdir(argv[2], 0755) != 0 && errno != EEXIST)
        {
            perror(argv[2]);
            return 1;
        }
        const unsigned long count = strtoul(argv[3], NULL, 10);
        return argv[1][2] == 's' ? source_tree(argv[2], count) : flat_tree(argv[2], count);
    }
    if (argc != 5)
    {
        fprintf(stderr, "usage: gen_tree ROOT FILES FOLDERS SEED | --source ROOT ENTRIES SEED"
                        " | --flat ROOT FILES SEED\n");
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
    for (unsigned i = 0; i < files; ++i)
    {
        make_name(name, sizeof name, 0, i);
        if (next() % 50 == 0)
            name[0] = '.'; /* a few hidden files */
        snprintf(path, sizeof path, "%s/%s", paths[next() % (folders + 1)], name);
        if (make_file(path) != 0)
            return 1;
    }
    return 0;
}
