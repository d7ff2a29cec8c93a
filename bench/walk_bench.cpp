// In-process walk benchmark: bare directory reads, bare reads with statx, and the engine's walk
// names-only and with size and date, on the same warm tree.
// Usage: walk_bench FOLDER [READERS]  (time an existing tree; READERS reader threads ahead of
//                                      the walk, 0 for the walk's own reads; default one a core)
//        walk_bench --make FOLDER N   (first create N files in N/10 folders, then time)
#include "engine/FolderWalk.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ornivo;

namespace
{

// Counts the entries below `path`, files and folders alike, by depth-first recursion, and gives
// the floor the engine's walk is measured against. A folder that can't be opened counts as 0 and
// the walk goes on. Each level keeps its DIR open while its subfolders are read, so the depth of
// the tree sets how many descriptors are in use.
long BareWalk(const std::string& path, bool withStat)
{
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return 0;
    long count = 0;
    while (dirent* d = ::readdir(dir))
    {
        // Skips only "." and "..", which would make the recursion endless; other dot names are
        // counted.
        if (d->d_name[0] == '.'
            && (d->d_name[1] == 0 || (d->d_name[1] == '.' && d->d_name[2] == 0)))
            continue;
        ++count;
        if (withStat)
        {
            struct statx st;
            ::statx(::dirfd(dir), d->d_name, AT_SYMLINK_NOFOLLOW,
                    STATX_SIZE | STATX_MTIME | STATX_BTIME, &st);
        }
        // A symbolic link to a folder has type DT_LNK, so it is counted but not entered, and link
        // cycles can't trap the walk.
        if (d->d_type == DT_DIR)
            count += BareWalk(path + "/" + d->d_name, withStat);
    }
    ::closedir(dir);
    return count;
}

// Answers the walk's callbacks with next to no work, so the timing holds no front-end cost, and
// never asks for a stop.
class QuietHost : public WalkHost
{
public:
    void ShowCurrentFolder(const QString&) override {}
    void StepProgress() override { ++steps; }
    void ProcessMessages() override {}
    bool StopRequested() const override { return false; }
    long steps = 0;
};

int g_readers = -1; // -1: the walker's default

// Runs one walk with a fresh line list, file system and walker, so nothing in them carries over
// from the run before. Returns seconds.
double EngineWalk(const QString& root, bool sizeAndDate, bool folderInfo, int& lineCount)
{
    TResultLines lines;
    auto fs = platform::FileSystem::CreateNative();
    TFolderWalker walker(lines, *fs);
    if (g_readers >= 0)
    {
        walker.UseReadAhead = g_readers > 0;
        walker.ReaderThreads = g_readers;
    }
    TBuildOptions o;
    o.ShowSize = o.ShowDate = sizeAndDate;
    o.FolderInfo = folderInfo;
    // Comes after the options are set and before the clock starts, so this step is not timed.
    PrepareBuildOptions(o);
    QuietHost host;
    walker.RootFolder = root;
    QElapsedTimer timer;
    timer.start();
    walker.WalkFolder(root, true, o, TextEnv::FromSystem(), host);
    lineCount = lines.Count();
    return timer.nsecsElapsed() / 1e9;
}

void MakeTree(const QString& root, int files)
{
    // Whole divisions may round the total down: 25 files give 2 folders of 12, so 24 files. Below
    // 10 files there is one folder.
    const int folders = std::max(1, files / 10);
    for (int f = 0; f < folders; ++f)
    {
        // Folder 57 becomes d7/sub57, so the root gets at most 50 subfolders.
        const QString dir = root + QString("/d%1/sub%2").arg(f % 50).arg(f);
        QDir().mkpath(dir);
        for (int i = 0; i < files / folders; ++i)
        {
            const QByteArray p = (dir + QString("/File-%1 name.txt").arg(i)).toUtf8();
            ::close(::open(p.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString root;
    if (argc == 4 && QString(argv[1]) == "--make")
    {
        root = argv[2];
        MakeTree(root, atoi(argv[3]));
    }
    else if (argc == 2 || argc == 3)
    {
        root = argv[1];
        // Text that is not a number reads as 0, which turns read-ahead off.
        if (argc == 3)
            g_readers = atoi(argv[2]);
    }
    else
    {
        std::fprintf(stderr, "usage: walk_bench FOLDER [READERS] | --make FOLDER N\n");
        return 2;
    }
    BareWalk(root.toStdString(), true); // warm the caches
    QElapsedTimer t;
    t.start();
    const long entries = BareWalk(root.toStdString(), false);
    const double bare = t.nsecsElapsed() / 1e9;
    t.restart();
    BareWalk(root.toStdString(), true);
    const double bareStat = t.nsecsElapsed() / 1e9;
    // Each walk overwrites this, so the count printed is that of the last one, with folder info.
    int lines = 0;
    const double names = EngineWalk(root, false, false, lines);
    const double full = EngineWalk(root, true, false, lines);
    const double info = EngineWalk(root, true, true, lines);
    std::printf("entries %ld, lines %d\n", entries, lines);
    std::printf("bare read  %.3f s | engine names-only %.3f s (%.2fx)\n", bare, names,
                names / bare);
    std::printf("bare statx %.3f s | engine size+date  %.3f s (%.2fx)\n", bareStat, full,
                full / bareStat);
    std::printf("bare statx %.3f s | engine +folder info %.3f s (%.2fx)\n", bareStat, info,
                info / bareStat);
    return 0;
}
