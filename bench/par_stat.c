/* The ceiling of a listing on a slow mount: the whole tree read and every entry's size and
 * times asked for, with as many requests in flight as the threads allow.
 *   par_stat [-j THREADS] DIR      (THREADS default 64)
 * The folders are read on DIR itself, in parallel: a listing has to read them too, so the
 * ceiling includes that cost. Folders and entries are jobs on one shared stack; a thread that
 * reads a folder pushes a statx job for each entry and a folder job for each subfolder (its
 * type from the folder read), so statx of one folder's entries and reads of other folders all
 * overlap. statx goes through the open folder (one name to resolve, not the whole path).
 * Prints the number of entries and the byte total so the work cannot be skipped. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* An open folder, kept open while statx jobs of its entries are pending. */
struct folder
{
    int fd;
    atomic_int refs;
};

enum
{
    READ_FOLDER,
    STAT,
    STAT_THEN_READ
};

struct job
{
    struct job* next;
    struct folder* parent; /* the folder NAME is in; NULL for the top folder */
    int kind;              /* READ_FOLDER, STAT, or STAT_THEN_READ when the type is unknown */
    char name[];
};

static struct job* stack;
static long pending; /* jobs pushed and not yet finished */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
static atomic_ullong entries, bytes, failures;

static void folder_release(struct folder* f)
{
    if (f && atomic_fetch_sub(&f->refs, 1) == 1)
    {
        close(f->fd);
        free(f);
    }
}

static void push(struct folder* parent, const char* name, int kind)
{
    size_t len = strlen(name) + 1;
    struct job* j = malloc(sizeof *j + len);
    if (!j)
    {
        perror("par_stat");
        exit(1);
    }
    memcpy(j->name, name, len);
    j->parent = parent;
    j->kind = kind;
    if (parent)
        atomic_fetch_add(&parent->refs, 1);
    pthread_mutex_lock(&lock);
    j->next = stack;
    stack = j;
    pending++;
    pthread_cond_signal(&wake);
    pthread_mutex_unlock(&lock);
}

static void read_folder(struct job* j)
{
    int dirfd = j->parent ? j->parent->fd : AT_FDCWD;
    int fd = openat(dirfd, j->name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        atomic_fetch_add(&failures, 1);
        return;
    }
    struct folder* f = malloc(sizeof *f);
    DIR* dp = fdopendir(dup(fd));
    if (!f || !dp)
    {
        perror("par_stat");
        exit(1);
    }
    f->fd = fd;
    atomic_init(&f->refs, 1); /* this reader's own hold */
    struct dirent* e;
    while ((e = readdir(dp)))
    {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        push(f, e->d_name, e->d_type == DT_UNKNOWN ? STAT_THEN_READ : STAT);
        if (e->d_type == DT_DIR)
            push(f, e->d_name, READ_FOLDER);
    }
    closedir(dp);
    folder_release(f);
}

static void stat_entry(struct job* j)
{
    struct statx stx;
    if (statx(j->parent->fd, j->name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_MTIME,
              &stx)
        != 0)
    {
        atomic_fetch_add(&failures, 1);
        return;
    }
    atomic_fetch_add(&entries, 1);
    atomic_fetch_add(&bytes, stx.stx_size);
    if (j->kind == STAT_THEN_READ && S_ISDIR(stx.stx_mode))
        push(j->parent, j->name, READ_FOLDER);
}

static void* worker(void* arg)
{
    (void)arg;
    for (;;)
    {
        pthread_mutex_lock(&lock);
        while (!stack && pending > 0)
            pthread_cond_wait(&wake, &lock);
        if (!stack)
        {
            pthread_mutex_unlock(&lock);
            return NULL;
        }
        struct job* j = stack;
        stack = j->next;
        pthread_mutex_unlock(&lock);

        if (j->kind == READ_FOLDER)
            read_folder(j);
        else
            stat_entry(j);
        folder_release(j->parent);
        free(j);

        pthread_mutex_lock(&lock);
        if (--pending == 0)
            pthread_cond_broadcast(&wake);
        pthread_mutex_unlock(&lock);
    }
}

int main(int argc, char** argv)
{
    int threads = 64;
    int opt;
    while ((opt = getopt(argc, argv, "j:")) != -1)
    {
        if (opt != 'j' || (threads = atoi(optarg)) < 1)
        {
            fprintf(stderr, "usage: par_stat [-j THREADS] DIR\n");
            return 1;
        }
    }
    if (argc - optind != 1)
    {
        fprintf(stderr, "usage: par_stat [-j THREADS] DIR\n");
        return 1;
    }
    push(NULL, argv[optind], READ_FOLDER);
    pthread_t* ids = calloc((size_t)threads, sizeof *ids);
    for (int i = 0; i < threads; ++i)
    {
        if (pthread_create(&ids[i], NULL, worker, NULL) != 0)
        {
            fprintf(stderr, "par_stat: cannot start thread %d\n", i);
            return 1;
        }
    }
    for (int i = 0; i < threads; ++i)
        pthread_join(ids[i], NULL);
    free(ids);
    printf("%llu entries %llu bytes\n", (unsigned long long)entries, (unsigned long long)bytes);
    if (failures)
    {
        fprintf(stderr, "par_stat: %llu entries could not be read\n", (unsigned long long)failures);
        return 1;
    }
    return 0;
}
