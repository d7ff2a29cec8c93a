/* A read-only mirror of a folder through FUSE that waits a fixed delay before answering every
 * request, to stand in for a network share (NFS, SMB, sshfs) where each request crosses the
 * network. It counts the requests by kind, so a listing's metadata traffic can be read off.
 *
 *   slowfs [options] SOURCE MOUNTPOINT      (stays in the foreground; end it with
 *                                            fusermount3 -u MOUNTPOINT, or SIGINT/SIGTERM)
 *   --delay-us N          wait N microseconds before answering each request (default 1000)
 *   --threads N           at most N worker threads answer requests at once (default 16): the
 *                         server's parallelism, like an NFS server's slots
 *   --idle-threads N      workers kept waiting when idle (default: as --threads, so no thread
 *                         is torn down and remade between bursts)
 *   --entry-timeout S     seconds the kernel may trust a name it looked up (default 0)
 *   --attr-timeout S      seconds the kernel may trust attributes (default 0)
 *   --readdirplus         answer folder reads with the attributes of every entry (READDIRPLUS)
 *   --counts FILE         write the request counts to FILE (default: standard error) on exit
 *                         and on SIGUSR1; SIGUSR1 also sets them back to zero
 *   --debug               libfuse's request trace on standard error
 *
 * Caching. With both timeouts 0 (the defaults) the kernel asks again for every name and every
 * attribute it needs, so no request is answered from the kernel's caches and the delay is paid
 * each time, as on a share mounted without attribute caching. Folder contents are never kept
 * (no cache_readdir on open folders) and file data is dropped on every open (no keep_cache).
 * Larger timeouts model a client that caches, such as NFS with its default acregmin of 3 s.
 *
 * Folder reads. Plain READDIR is the default: it returns names and types only, and every stat
 * afterwards costs a LOOKUP (and a GETATTR), which is what a client pays when attributes come
 * one call per entry. --readdirplus returns the attributes with the names, as NFSv3 READDIRPLUS
 * and SMB's directory queries do; the kernel then creates the entries' dentries from the reply
 * (the server pays one stat per entry inside the folder read), but with attribute timeout 0
 * those attributes are stale at once, so it only saves requests with --attr-timeout and
 * --entry-timeout above 0.
 *
 * The kernel's statx of an entry arrives as GETATTR: libfuse 3.14 has no statx request (the
 * kernel's first FUSE_STATX is answered "not implemented" by libfuse itself and not counted).
 * Extended attributes are answered "not implemented" too, which the kernel remembers, so they
 * cost at most one request each. Permissions are checked here (no default_permissions): with
 * it the kernel would refresh the attributes of every folder on a path before each use. */
#define _GNU_SOURCE
#define FUSE_USE_VERSION 314
#include <fuse_lowlevel.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

enum op
{
    OP_LOOKUP,
    OP_FORGET,
    OP_GETATTR,
    OP_READLINK,
    OP_OPEN,
    OP_READ,
    OP_FLUSH,
    OP_RELEASE,
    OP_OPENDIR,
    OP_READDIR,
    OP_READDIRPLUS,
    OP_RELEASEDIR,
    OP_STATFS,
    OP_ACCESS,
    OP_GETXATTR,
    OP_LISTXATTR,
    OP_COUNT
};
static const char* const op_names[OP_COUNT] = {
    "lookup",  "forget",  "getattr",     "readlink",   "open",   "read",   "flush",    "release",
    "opendir", "readdir", "readdirplus", "releasedir", "statfs", "access", "getxattr", "listxattr"};

static struct
{
    long delay_us;
    double entry_timeout, attr_timeout;
    int readdirplus;
    const char* counts_path;
    int root_fd;
} cfg = {.delay_us = 1000};

static atomic_ullong counts[OP_COUNT];
static atomic_int in_flight, peak_in_flight;

/* Every answered request passes here first: counted, then held for the delay. FORGET is
 * counted but not held, since the kernel waits for no answer to it. */
static void request(enum op op)
{
    atomic_fetch_add(&counts[op], 1);
    if (op == OP_FORGET || cfg.delay_us <= 0)
        return;
    int now = atomic_fetch_add(&in_flight, 1) + 1;
    int peak = atomic_load(&peak_in_flight);
    while (now > peak && !atomic_compare_exchange_weak(&peak_in_flight, &peak, now))
    {
    }
    struct timespec ts = {cfg.delay_us / 1000000, (cfg.delay_us % 1000000) * 1000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
    {
    }
    atomic_fetch_sub(&in_flight, 1);
}

/* Inodes: one node per (device, inode) of the source, holding its path below SOURCE; the
 * node's address is the FUSE inode number. A node lives while the kernel holds a lookup on it.
 * Hard links share the node of the path seen first, which reads the same data. */
struct node
{
    struct node* next; /* hash chain */
    dev_t dev;
    ino_t ino;
    uint64_t nlookup;
    char* path; /* "." for the root */
};

enum
{
    kBuckets = 1 << 16
};
static struct node* buckets[kBuckets];
static pthread_mutex_t table_lock = PTHREAD_MUTEX_INITIALIZER;
static struct node root_node = {.path = "."};

static struct node* node_of(fuse_ino_t ino)
{
    return ino == FUSE_ROOT_ID ? &root_node : (struct node*)(uintptr_t)ino;
}

static size_t bucket_of(dev_t dev, ino_t ino)
{
    return (size_t)((ino * 0x9E3779B97F4A7C15ULL) ^ dev) % kBuckets;
}

/* Finds or makes the node for a looked-up entry and takes one lookup on it. */
static struct node* node_take(const struct stat* st, const char* path)
{
    pthread_mutex_lock(&table_lock);
    struct node** head = &buckets[bucket_of(st->st_dev, st->st_ino)];
    struct node* n = *head;
    while (n && (n->dev != st->st_dev || n->ino != st->st_ino))
        n = n->next;
    if (!n)
    {
        n = calloc(1, sizeof *n);
        char* copy = strdup(path);
        if (!n || !copy)
        {
            free(n);
            free(copy);
            pthread_mutex_unlock(&table_lock);
            return NULL;
        }
        n->dev = st->st_dev;
        n->ino = st->st_ino;
        n->path = copy;
        n->next = *head;
        *head = n;
    }
    n->nlookup++;
    pthread_mutex_unlock(&table_lock);
    return n;
}

static void node_forget(fuse_ino_t ino, uint64_t count)
{
    struct node* n = node_of(ino);
    if (n == &root_node)
        return;
    pthread_mutex_lock(&table_lock);
    n->nlookup -= count < n->nlookup ? count : n->nlookup;
    if (n->nlookup == 0)
    {
        struct node** p = &buckets[bucket_of(n->dev, n->ino)];
        while (*p != n)
            p = &(*p)->next;
        *p = n->next;
        free(n->path);
        free(n);
    }
    pthread_mutex_unlock(&table_lock);
}

/* PARENT's path joined with NAME into OUT (PATH_MAX); 0 or an errno. */
static int child_path(const struct node* parent, const char* name, char* out)
{
    int len = parent == &root_node ? snprintf(out, PATH_MAX, "%s", name)
                                   : snprintf(out, PATH_MAX, "%s/%s", parent->path, name);
    return len < 0 || len >= PATH_MAX ? ENAMETOOLONG : 0;
}

/* Stats PARENT/NAME and takes a lookup on its node; 0 or an errno. */
static int lookup_child(struct node* parent, const char* name, struct fuse_entry_param* e)
{
    char path[PATH_MAX];
    int err = child_path(parent, name, path);
    if (err)
        return err;
    memset(e, 0, sizeof *e);
    if (fstatat(cfg.root_fd, path, &e->attr, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    struct node* n = node_take(&e->attr, path);
    if (!n)
        return ENOMEM;
    e->ino = (fuse_ino_t)(uintptr_t)n;
    e->attr_timeout = cfg.attr_timeout;
    e->entry_timeout = cfg.entry_timeout;
    return 0;
}

static void sfs_init(void* userdata, struct fuse_conn_info* conn)
{
    (void)userdata;
    conn->want &= ~(FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO | FUSE_CAP_AUTO_INVAL_DATA);
    if (cfg.readdirplus && (conn->capable & FUSE_CAP_READDIRPLUS))
        conn->want |= FUSE_CAP_READDIRPLUS; /* without _AUTO: every folder read is a plus one */
    /* Lookups and reads in one folder run side by side, as a network client's do. */
    if (conn->capable & FUSE_CAP_PARALLEL_DIROPS)
        conn->want |= FUSE_CAP_PARALLEL_DIROPS;
}

static void sfs_lookup(fuse_req_t req, fuse_ino_t parent, const char* name)
{
    request(OP_LOOKUP);
    struct fuse_entry_param e;
    int err = lookup_child(node_of(parent), name, &e);
    if (err)
        fuse_reply_err(req, err);
    else
        fuse_reply_entry(req, &e);
}

static void sfs_forget(fuse_req_t req, fuse_ino_t ino, uint64_t nlookup)
{
    request(OP_FORGET);
    node_forget(ino, nlookup);
    fuse_reply_none(req);
}

static void sfs_forget_multi(fuse_req_t req, size_t count, struct fuse_forget_data* forgets)
{
    for (size_t i = 0; i < count; ++i)
    {
        request(OP_FORGET);
        node_forget(forgets[i].ino, forgets[i].nlookup);
    }
    fuse_reply_none(req);
}

static void sfs_getattr(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi)
{
    (void)fi;
    request(OP_GETATTR);
    struct stat st;
    if (fstatat(cfg.root_fd, node_of(ino)->path, &st, AT_SYMLINK_NOFOLLOW) != 0)
        fuse_reply_err(req, errno);
    else
        fuse_reply_attr(req, &st, cfg.attr_timeout);
}

static void sfs_readlink(fuse_req_t req, fuse_ino_t ino)
{
    request(OP_READLINK);
    char target[PATH_MAX + 1];
    ssize_t len = readlinkat(cfg.root_fd, node_of(ino)->path, target, PATH_MAX);
    if (len < 0)
    {
        fuse_reply_err(req, errno);
        return;
    }
    target[len] = '\0';
    fuse_reply_readlink(req, target);
}

static void sfs_open(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi)
{
    request(OP_OPEN);
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
    {
        fuse_reply_err(req, EROFS);
        return;
    }
    int fd = openat(cfg.root_fd, node_of(ino)->path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        fuse_reply_err(req, errno);
        return;
    }
    fi->fh = (uint64_t)fd;
    fi->keep_cache = 0;
    fuse_reply_open(req, fi);
}

static void sfs_read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off,
                     struct fuse_file_info* fi)
{
    (void)ino;
    request(OP_READ);
    struct fuse_bufvec buf = FUSE_BUFVEC_INIT(size);
    buf.buf[0].flags = FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK;
    buf.buf[0].fd = (int)fi->fh;
    buf.buf[0].pos = off;
    fuse_reply_data(req, &buf, FUSE_BUF_SPLICE_MOVE);
}

static void sfs_flush(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi)
{
    (void)ino;
    (void)fi;
    request(OP_FLUSH);
    fuse_reply_err(req, 0);
}

static void sfs_release(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi)
{
    (void)ino;
    request(OP_RELEASE);
    close((int)fi->fh);
    fuse_reply_err(req, 0);
}

/* An open folder: its stream, the offset the next entry starts at, and an entry read but not
 * yet sent because the reply buffer was full. */
struct dir_handle
{
    DIR* dp;
    off_t offset;
    struct dirent* pending;
};

static void sfs_opendir(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi)
{
    request(OP_OPENDIR);
    struct dir_handle* d = calloc(1, sizeof *d);
    if (!d)
    {
        fuse_reply_err(req, ENOMEM);
        return;
    }
    int fd = openat(cfg.root_fd, node_of(ino)->path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || !(d->dp = fdopendir(fd)))
    {
        int err = errno;
        if (fd >= 0)
            close(fd);
        free(d);
        fuse_reply_err(req, err);
        return;
    }
    fi->fh = (uint64_t)(uintptr_t)d;
    fi->cache_readdir = 0;
    fi->keep_cache = 0;
    fuse_reply_open(req, fi);
}

static void read_folder(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off,
                        struct fuse_file_info* fi, int plus)
{
    struct dir_handle* d = (struct dir_handle*)(uintptr_t)fi->fh;
    struct node* parent = node_of(ino);
    char* buf = malloc(size);
    if (!buf)
    {
        fuse_reply_err(req, ENOMEM);
        return;
    }
    if (off != d->offset)
    {
        seekdir(d->dp, off);
        d->pending = NULL;
        d->offset = off;
    }
    size_t used = 0;
    int err = 0;
    for (;;)
    {
        if (!d->pending)
        {
            errno = 0;
            d->pending = readdir(d->dp);
            if (!d->pending)
            {
                err = errno;
                break;
            }
        }
        struct dirent* entry = d->pending;
        off_t next = telldir(d->dp);
        size_t need;
        if (plus)
        {
            struct fuse_entry_param e;
            int dots = strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0;
            if (dots || lookup_child(parent, entry->d_name, &e) != 0)
            {
                /* Dots, and entries gone since the folder was read, go without a node:
                 * inode 0 makes the kernel list the name without caching it. */
                memset(&e, 0, sizeof e);
                e.attr.st_ino = entry->d_ino;
                e.attr.st_mode = DTTOIF(entry->d_type);
            }
            need = fuse_add_direntry_plus(req, buf + used, size - used, entry->d_name, &e, next);
            if (need > size - used)
            {
                if (e.ino)
                    node_forget(e.ino, 1);
                break;
            }
        }
        else
        {
            struct stat st = {.st_ino = entry->d_ino, .st_mode = DTTOIF(entry->d_type)};
            need = fuse_add_direntry(req, buf + used, size - used, entry->d_name, &st, next);
            if (need > size - used)
                break;
        }
        used += need;
        d->pending = NULL;
        d->offset = next;
    }
    if (err && used == 0)
        fuse_reply_err(req, err);
    else
        fuse_reply_buf(req, buf, used);
    free(buf);
}

static void sfs_readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off,
                        struct fuse_file_info* fi)
{
    request(OP_READDIR);
    read_folder(req, ino, size, off, fi, 0);
}

static void sfs_readdirplus(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off,
                            struct fuse_file_info* fi)
{
    request(OP_READDIRPLUS);
    read_folder(req, ino, size, off, fi, 1);
}

static void sfs_releasedir(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi)
{
    (void)ino;
    request(OP_RELEASEDIR);
    struct dir_handle* d = (struct dir_handle*)(uintptr_t)fi->fh;
    closedir(d->dp);
    free(d);
    fuse_reply_err(req, 0);
}

static void sfs_statfs(fuse_req_t req, fuse_ino_t ino)
{
    (void)ino;
    request(OP_STATFS);
    struct statvfs sv;
    if (fstatvfs(cfg.root_fd, &sv) != 0)
        fuse_reply_err(req, errno);
    else
        fuse_reply_statfs(req, &sv);
}

static void sfs_access(fuse_req_t req, fuse_ino_t ino, int mask)
{
    request(OP_ACCESS);
    int ok = faccessat(cfg.root_fd, node_of(ino)->path, mask, 0) == 0;
    fuse_reply_err(req, ok ? 0 : errno);
}

static void sfs_getxattr(fuse_req_t req, fuse_ino_t ino, const char* name, size_t size)
{
    (void)ino;
    (void)name;
    (void)size;
    request(OP_GETXATTR);
    fuse_reply_err(req, ENOSYS);
}

static void sfs_listxattr(fuse_req_t req, fuse_ino_t ino, size_t size)
{
    (void)ino;
    (void)size;
    request(OP_LISTXATTR);
    fuse_reply_err(req, ENOSYS);
}

static const struct fuse_lowlevel_ops ops = {
    .init = sfs_init,
    .lookup = sfs_lookup,
    .forget = sfs_forget,
    .forget_multi = sfs_forget_multi,
    .getattr = sfs_getattr,
    .readlink = sfs_readlink,
    .open = sfs_open,
    .read = sfs_read,
    .flush = sfs_flush,
    .release = sfs_release,
    .opendir = sfs_opendir,
    .readdir = sfs_readdir,
    .readdirplus = sfs_readdirplus,
    .releasedir = sfs_releasedir,
    .statfs = sfs_statfs,
    .access = sfs_access,
    .getxattr = sfs_getxattr,
    .listxattr = sfs_listxattr,
};

/* Writes the counts to --counts FILE (replaced whole, through a temporary beside it) or to
 * standard error; RESET sets them back to zero. */
static void write_counts(int reset)
{
    char tmp[PATH_MAX];
    FILE* out = stderr;
    if (cfg.counts_path)
    {
        snprintf(tmp, sizeof tmp, "%s.tmp", cfg.counts_path);
        out = fopen(tmp, "w");
        if (!out)
        {
            fprintf(stderr, "slowfs: cannot write %s: %s\n", tmp, strerror(errno));
            return;
        }
    }
    unsigned long long total = 0;
    for (int i = 0; i < OP_COUNT; ++i)
    {
        unsigned long long c = reset ? atomic_exchange(&counts[i], 0) : atomic_load(&counts[i]);
        if (i != OP_FORGET)
            total += c;
        fprintf(out, "%s %llu\n", op_names[i], c);
    }
    fprintf(out, "answered %llu\n", total);
    fprintf(out, "peak_concurrent %d\n",
            reset ? atomic_exchange(&peak_in_flight, 0) : atomic_load(&peak_in_flight));
    if (cfg.counts_path)
    {
        if (fclose(out) != 0 || rename(tmp, cfg.counts_path) != 0)
            fprintf(stderr, "slowfs: cannot write %s: %s\n", cfg.counts_path, strerror(errno));
    }
}

static void* counts_on_signal(void* arg)
{
    sigset_t* set = arg;
    for (;;)
    {
        int sig;
        if (sigwait(set, &sig) == 0)
            write_counts(1);
    }
    return NULL;
}

static int parse_number(const char* text, double max, double* out)
{
    char* end;
    errno = 0;
    double v = strtod(text, &end);
    if (errno || end == text || *end || !(v >= 0) || v > max)
        return -1;
    *out = v;
    return 0;
}

static void usage(FILE* to)
{
    fputs("Usage: slowfs [--delay-us N] [--threads N] [--idle-threads N] [--entry-timeout S]\n"
          "              [--attr-timeout S] [--readdirplus] [--counts FILE] [--debug]\n"
          "              SOURCE MOUNTPOINT\n"
          "Mounts a read-only mirror of SOURCE at MOUNTPOINT that waits N microseconds\n"
          "(default 1000) before answering each request; stays in the foreground until\n"
          "fusermount3 -u MOUNTPOINT. See the head of bench/slowfs.c.\n",
          to);
}

int main(int argc, char** argv)
{
    static const struct option long_opts[] = {{"delay-us", required_argument, NULL, 'd'},
                                              {"threads", required_argument, NULL, 't'},
                                              {"idle-threads", required_argument, NULL, 'i'},
                                              {"entry-timeout", required_argument, NULL, 'e'},
                                              {"attr-timeout", required_argument, NULL, 'a'},
                                              {"readdirplus", no_argument, NULL, 'p'},
                                              {"counts", required_argument, NULL, 'c'},
                                              {"debug", no_argument, NULL, 'D'},
                                              {"help", no_argument, NULL, 'h'},
                                              {NULL, 0, NULL, 0}};
    double threads = 16, idle = -1, v;
    int debug = 0, c;
    while ((c = getopt_long(argc, argv, "h", long_opts, NULL)) != -1)
    {
        int bad = 0;
        switch (c)
        {
        case 'd':
            bad = parse_number(optarg, 60e6, &v);
            cfg.delay_us = (long)v;
            break;
        case 't':
            bad = parse_number(optarg, 100000, &threads) || threads < 1;
            break;
        case 'i':
            bad = parse_number(optarg, 100000, &idle);
            break;
        case 'e':
            bad = parse_number(optarg, 1e6, &cfg.entry_timeout);
            break;
        case 'a':
            bad = parse_number(optarg, 1e6, &cfg.attr_timeout);
            break;
        case 'p':
            cfg.readdirplus = 1;
            break;
        case 'c':
            cfg.counts_path = optarg;
            break;
        case 'D':
            debug = 1;
            break;
        case 'h':
            usage(stdout);
            return 0;
        default:
            usage(stderr);
            return 1;
        }
        if (bad)
        {
            const struct option* o = long_opts;
            while (o->val != c)
                ++o;
            fprintf(stderr, "slowfs: bad value for --%s: %s\n", o->name, optarg);
            return 1;
        }
    }
    if (argc - optind != 2)
    {
        usage(stderr);
        return 1;
    }
    const char* source = argv[optind];
    const char* mountpoint = argv[optind + 1];
    cfg.root_fd = open(source, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (cfg.root_fd < 0)
    {
        fprintf(stderr, "slowfs: cannot open %s: %s\n", source, strerror(errno));
        return 1;
    }
    struct stat root_st;
    fstat(cfg.root_fd, &root_st);
    root_node.dev = root_st.st_dev;
    root_node.ino = root_st.st_ino;

    /* The delay is the point: the default 50 us timer slack would add a quarter to 0.2 ms. */
    prctl(PR_SET_TIMERSLACK, 1UL);

    char* fuse_argv[] = {argv[0], "-o", "ro,fsname=slowfs,subtype=slowfs", "-d", NULL};
    struct fuse_args args = FUSE_ARGS_INIT(debug ? 4 : 3, fuse_argv);
    struct fuse_session* se = fuse_session_new(&args, &ops, sizeof ops, NULL);
    if (!se)
        return 1;
    int rc = 1;
    if (fuse_set_signal_handlers(se) != 0)
        goto out_destroy;
    if (fuse_session_mount(se, mountpoint) != 0)
        goto out_signals;

    /* SIGUSR1 is taken by one thread; the workers, made after this, inherit the mask. */
    static sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, NULL);
    pthread_t waiter;
    pthread_create(&waiter, NULL, counts_on_signal, &usr1);

    struct fuse_loop_config* loop = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(loop, (unsigned)threads);
    fuse_loop_cfg_set_idle_threads(loop, (unsigned)(idle >= 0 ? idle : threads));
    rc = fuse_session_loop_mt(se, loop) != 0;
    fuse_loop_cfg_destroy(loop);
    fuse_session_unmount(se);
    write_counts(0);
out_signals:
    fuse_remove_signal_handlers(se);
out_destroy:
    fuse_session_destroy(se);
    fuse_opt_free_args(&args);
    return rc;
}
