// The folder walk on real trees: the documented layouts line for line, exclusions and counts,
// stop, unreadable folders, loops, odd names, and the slot-based heading insert against the
// plain insert on random trees.
#include "engine/FolderWalk.h"
#include "tests/support/TreeFixture.h"

#include <QDirIterator>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include <sys/stat.h>
#include <sys/time.h>

namespace ornivo
{
namespace
{

using test::RecordingHost;
using test::TestFileSystem;
using test::Tree;

constexpr qint64 kWhenUtc = 1615122309; // 2021-03-07 13:05:09 UTC = 14:05:09 at UTC+1

TextEnv PlusOneHour()
{
    TextEnv env;
    env.UtcOffsetSeconds = 3600;
    return env;
}

// One build's walk as the Build run does it: three header lines first, then the walk.
struct WalkRun
{
    TBuildOptions Options;
    TextEnv Env = PlusOneHour();
    RecordingHost Host;
    TestFileSystem Fs;
    QStringList Header = {"header", "types", ""};
    WalkHooks Hooks;
    bool ReadAhead = true;

    // A kept walker writes into its own lines (keepLines): those are the ones returned.
    QStringList Walk(const QString& root, TFolderWalker* keep = nullptr, bool naive = false,
                     TResultLines* keepLines = nullptr)
    {
        TResultLines own;
        TResultLines& lines = keepLines ? *keepLines : own;
        for (const QString& h : Header)
            lines.Append(h);
        TFolderWalker fresh(lines, Fs);
        TFolderWalker& walker = keep ? *keep : fresh;
        walker.NaiveHeadingInsert = naive;
        if (!keep)
        {
            walker.Hooks = Hooks;
            walker.UseReadAhead = ReadAhead;
        }
        PrepareBuildOptions(Options);
        walker.Indent.clear();
        walker.RootFolder = root;
        walker.WalkFolder(root, true, Options, Env, Host);
        EXPECT_EQ(walker.Indent, QStringLiteral("- "));
        return lines.ToStringList().mid(Header.size());
    }
};

QStringList Expected(const QString& block, const QString& root)
{
    QString text = block;
    text.replace(QLatin1String("ROOT"), root);
    return text.split(QLatin1Char('\n'));
}

void DataTree(Tree& t)
{
    t.Folder("Data/Docs/Old");
    t.Folder("Data/Music");
    t.File("Data/a.txt", 100, kWhenUtc);
    t.File("Data/b.txt", 2048, kWhenUtc);
    t.File("Data/Docs/x.doc", 5000, kWhenUtc);
    t.File("Data/Docs/z.doc", 1, kWhenUtc);
    t.File("Data/Docs/Old/y.doc", 10, kWhenUtc);
    t.File("Data/Music/s.mp3", 4000000, kWhenUtc);
}

void SkippedFolderTree(Tree& t)
{
    t.Folder("Data/Docs/Old");
    t.Folder("Data/Temp");
    t.File("Data/a.txt");
    t.File("Data/Docs/x.doc");
    t.File("Data/Docs/Old/y.doc");
    t.File("Data/Temp/t.tmp");
}

void LastLineTree(Tree& t)
{
    t.Folder("Data/Docs/Old");
    t.Folder("Data/Docs/Tmp");
    t.File("Data/a.txt");
    t.File("Data/Docs/Old/y.doc");
    t.File("Data/Docs/Old/z.doc");
    t.File("Data/Docs/Tmp/inside.doc");
    // Sorts after Old like the hidden folder of the example; read-only stands in for hidden
    // because a leading dot would sort it first.
    ASSERT_EQ(::chmod(t.Path("Data/Docs/Tmp").toUtf8().constData(), 0555), 0);
}

struct LayoutCase
{
    const char* title;
    void (*tree)(Tree&);
    std::function<void(TBuildOptions&)> options;
    const char* lines;
};

// Each case's tree, walked with its options, gives its lines exactly.
template <std::size_t N>
void ExpectLayouts(const LayoutCase (&cases)[N])
{
    for (const LayoutCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        Tree t;
        c.tree(t);
        WalkRun run;
        run.Fs.FolderCreation = test::FileTimeUtc(2021, 3, 7, 13, 5, 9);
        c.options(run.Options);
        const QString root = t.Path("Data");
        EXPECT_EQ(run.Walk(root), Expected(c.lines, root));
    }
}

TEST(WalkFolder, DocumentedLayoutsLineForLine)
{
    const LayoutCase cases[] = {
        {"initial options", DataTree, [](TBuildOptions&) {},
         "[ROOT]\n"
         "  |- [Docs]\n"
         "  |    |- [Old]\n"
         "  |    |    |- y.doc\n"
         "  |    |- x.doc\n"
         "  |    *- z.doc\n"
         "  |- [Music]\n"
         "  |    |- s.mp3\n"
         "  |- a.txt\n"
         "  *- b.txt"},
        {"size, date, details, braces", DataTree,
         [](TBuildOptions& o)
         {
             o.ShowSize = o.ShowDate = o.FolderInfo = true;
             o.DateKind = 2;
             o.FolderMark = 2;
         },
         "{ROOT}(2 Subfolders, 2 Files, Total 3.82MB)  2021/3/7 14:05:09\n"
         "  |- {Docs}(1 Subfolder, 2 Files, Total 4.89KB)  2021/3/7 14:05:09\n"
         "  |    |- {Old}(0 Subfolder, 1 File, Total 10Bytes)  2021/3/7 14:05:09\n"
         "  |    |    |- y.doc  10Bytes 2021/3/7 14:05:09\n"
         "  |    |- x.doc  4.88KB 2021/3/7 14:05:09\n"
         "  |    *- z.doc  1Bytes 2021/3/7 14:05:09\n"
         "  |- {Music}(0 Subfolder, 1 File, Total 3.81MB)  2021/3/7 14:05:09\n"
         "  |    |- s.mp3  3.81MB 2021/3/7 14:05:09\n"
         "  |- a.txt  100Bytes 2021/3/7 14:05:09\n"
         "  *- b.txt  2KB 2021/3/7 14:05:09"},
        {"date alone", DataTree, [](TBuildOptions& o) { o.ShowDate = true; },
         "[ROOT]  2021/3/7 14:05:09\n"
         "  |- [Docs]  2021/3/7 14:05:09\n"
         "  |    |- [Old]  2021/3/7 14:05:09\n"
         "  |    |    |- y.doc   2021/3/7 14:05:09\n"
         "  |    |- x.doc   2021/3/7 14:05:09\n"
         "  |    *- z.doc   2021/3/7 14:05:09\n"
         "  |- [Music]  2021/3/7 14:05:09\n"
         "  |    |- s.mp3   2021/3/7 14:05:09\n"
         "  |- a.txt   2021/3/7 14:05:09\n"
         "  *- b.txt   2021/3/7 14:05:09"},
        {"skipped-folder repair", SkippedFolderTree,
         [](TBuildOptions& o)
         {
             o.OtherTypes = "doc";
             o.SkipEmptyFolders = true;
         },
         "[ROOT]\n"
         "  |- [Docs]\n"
         "       |- [Old]\n"
         "       |    |- y.doc\n"
         "       *- x.doc"},
        {"last-line repair", LastLineTree, [](TBuildOptions& o) { o.SkipReadOnly = true; },
         "[ROOT]\n"
         "  |- [Docs]\n"
         "  |    |- [Old]\n"
         "  |    |    |- y.doc\n"
         "  |         *- z.doc\n"
         "  *- a.txt"},
        {"no subfolders, details", DataTree,
         [](TBuildOptions& o)
         {
             o.IncludeSubfolders = false;
             o.FolderInfo = true;
         },
         "[ROOT](2 Subfolders, 2 Files, Total 2.1KB)\n"
         "  |- a.txt\n"
         "  *- b.txt"},
        {"only folder names", DataTree, [](TBuildOptions& o) { o.OnlyFolderNames = true; },
         "[ROOT]\n"
         "  |- [Docs]\n"
         "  |    |- [Old]\n"
         "  |- [Music]"},
    };
    ExpectLayouts(cases);
}

void NameMarksLastLineTree(Tree& t)
{
    LastLineTree(t);
    t.File("Data/Docs/Old/z| q.doc", 1);
    t.File("Data/Docs/Old/zz|", 1);
}

void NameMarksSkippedFolderTree(Tree& t)
{
    t.Folder("Data/Docs  | x/Old");
    t.Folder("Data/Temp");
    t.File("Data/a.txt");
    t.File("Data/Docs  | x/x.doc");
    t.File("Data/Docs  | x/Old/y  | .doc");
    t.File("Data/Temp/t.tmp");
}

// The repairs rewrite the tree marks in front of a name, never the name: names holding "| ",
// "  | " or ending in "|" before the size text keep every character.
TEST(WalkFolder, RepairsLeaveNamesThatLookLikeTreeMarks)
{
    const LayoutCase cases[] = {
        {"last-line repair", NameMarksLastLineTree,
         [](TBuildOptions& o) { o.SkipReadOnly = o.ShowSize = true; },
         "[ROOT]\n"
         "  |- [Docs]\n"
         "  |    |- [Old]\n"
         "  |    |    |- y.doc  0Bytes\n"
         "  |    |    |- z.doc  0Bytes\n"
         "  |    |    |- z| q.doc  1Bytes\n"
         "  |         *- zz|  1Bytes\n"
         "  *- a.txt  0Bytes"},
        {"skipped-folder repair", NameMarksSkippedFolderTree,
         [](TBuildOptions& o)
         {
             o.OtherTypes = "doc";
             o.SkipEmptyFolders = true;
         },
         "[ROOT]\n"
         "  |- [Docs  | x]\n"
         "       |- [Old]\n"
         "       |    |- y  | .doc\n"
         "       *- x.doc"},
    };
    ExpectLayouts(cases);
}

// Each date kind shows its own time of a file whose three times differ: access and last write
// set apart in the past, creation (the birth time the file system keeps) today.
TEST(WalkFolder, EachDateKindShowsItsOwnTime)
{
    Tree t;
    t.Folder("Data");
    t.File("Data/f.txt");
    const QByteArray file = platform::EncodePath(t.Path("Data/f.txt"));
    constexpr qint64 kAccess = 981195630; // 2001-02-03 10:20:30 UTC
    constexpr qint64 kWrite = 1323775353; // 2011-12-13 11:22:33 UTC
    const struct timespec times[2] = {{kAccess, 0}, {kWrite, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.constData(), times, 0), 0);
    struct statx st = {};
    ASSERT_EQ(::statx(AT_FDCWD, file.constData(), 0, STATX_ATIME | STATX_MTIME | STATX_BTIME, &st),
              0);
    ASSERT_EQ(st.stx_atime.tv_sec, kAccess) << "the access time moved before the walk";

    const auto text = [](qint64 unixUtc) // at UTC+1, as WalkRun's text settings say
    {
        return QDateTime::fromSecsSinceEpoch(unixUtc + 3600, Qt::UTC)
            .toString(QStringLiteral("yyyy/M/d H:mm:ss"));
    };
    const auto fileLine = [&](int dateKind)
    {
        WalkRun run;
        run.Fs.FolderCreation = test::FileTimeUtc(2021, 3, 7, 13, 5, 9);
        run.Options.ShowDate = true;
        run.Options.DateKind = dateKind;
        const QStringList lines = run.Walk(t.Path("Data"));
        // The file's line without its branch mark, which is not what this test is about.
        return lines.size() == 2 ? lines[1].mid(5) : "<" + lines.join('|') + ">";
    };
    EXPECT_EQ(fileLine(2), "f.txt   " + text(kWrite));
    EXPECT_EQ(fileLine(1), "f.txt   " + text(kAccess));
    if (!(st.stx_mask & STATX_BTIME))
        GTEST_SKIP() << "this file system keeps no birth time: the creation kind is unchecked";
    ASSERT_GT(st.stx_btime.tv_sec, kWrite);
    EXPECT_EQ(fileLine(0), "f.txt   " + text(st.stx_btime.tv_sec));
}

TEST(WalkFolder, EmptyFoldersAndTrailingSlash)
{
    Tree t;
    t.Folder("Empty");
    t.Folder("Data/Docs");
    t.File("Data/Docs/x.doc");
    WalkRun run;
    EXPECT_EQ(run.Walk(t.Path("Empty")), QStringList{"[" + t.Path("Empty") + "]"});
    run.Options.SkipEmptyFolders = true;
    EXPECT_EQ(run.Walk(t.Path("Empty")), QStringList{});

    WalkRun slash;
    const QString root = t.Path("Data/");
    EXPECT_EQ(slash.Walk(root), QStringList({"[" + root + "]", "  |- [Docs]", "       |- x.doc"}));
    EXPECT_EQ(slash.Host.Shown, QStringList({root, t.Path("Data/Docs")}));
}

TEST(WalkFolder, DotEntriesOnlyMoveTheProgressBar)
{
    Tree t;
    DataTree(t);
    WalkRun run;
    run.Options.FolderInfo = true;
    const QStringList lines = run.Walk(t.Path("Data"));
    // Data 4 entries, Docs 3, Old 1, Music 1, plus "." and ".." in each of the four folders.
    EXPECT_EQ(run.Host.Steps, 9 + 8);
    EXPECT_EQ(run.Host.Pumps, 9 + 8);
    EXPECT_TRUE(lines.at(0).endsWith("(2 Subfolders, 2 Files, Total 3.82MB)"));
    for (const QString& line : lines)
        EXPECT_FALSE(line.endsWith("- .") || line.endsWith("- ..") || line.contains("[."))
            << line.toStdString();
}

// The lines of a folder of many files take a while to lay out: the host's messages run while
// they are written, not only while the entries are passed before them.
TEST(WalkFolder, MessagesRunWhileAFolderOfManyFilesIsLaidOut)
{
    struct LinesHost : RecordingHost
    {
        const TResultLines* Lines = nullptr;
        int MostLinesSeen = 0;
        void ProcessMessages() override
        {
            RecordingHost::ProcessMessages();
            MostLinesSeen = std::max(MostLinesSeen, Lines->Count());
        }
    };
    Tree t;
    t.Folder("Many");
    for (int i = 0; i < 3000; ++i)
        t.File(QStringLiteral("Many/f%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    TResultLines lines;
    TestFileSystem fs;
    LinesHost host;
    host.Lines = &lines;
    TFolderWalker walker(lines, fs);
    TBuildOptions options;
    options.IncludeSubfolders = true;
    PrepareBuildOptions(options);
    walker.RootFolder = t.Path("Many");
    TextEnv env;
    walker.WalkFolder(t.Path("Many"), true, options, env, host);
    ASSERT_EQ(lines.Count(), 3001);
    EXPECT_GT(host.MostLinesSeen, 2000); // messages ran after most lines were written
}

// Sparse files can claim 2^63 - 1 bytes each; three of them exceed what 64 bits hold.
TEST(WalkFolder, FolderTotalsNeverWrap)
{
    Tree t;
    t.Folder("Data/Sub");
    t.File("Data/a.bin");
    t.File("Data/b.bin");
    t.File("Data/Sub/c.bin");
    WalkRun run;
    const std::uint64_t largest = (std::uint64_t(1) << 63) - 1;
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        run.Fs.SizeOverride.insert(QString::fromLatin1(name), largest);
    run.Options.FolderInfo = true;
    run.Options.OnlyFolderNames = true;
    const QStringList lines = run.Walk(t.Path("Data"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).endsWith("(1 Subfolder, 2 Files, Total 25769803776GB)"))
        << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(1).endsWith("(0 Subfolder, 1 File, Total 8589934592GB)"))
        << lines.at(1).toStdString();
}

// The same three files together in one folder, one per folder, and two plus one: each folder's
// own sum, and every sum above it, is kept whole (in one folder the files alone pass 2^64).
TEST(WalkFolder, FolderTotalsNeverWrapWhereverTheFilesAre)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> files;
        QStringList rows; // each folder's totals, in listing order
    };
    const std::vector<Case> cases = {
        {"one folder",
         {"Data/a.bin", "Data/b.bin", "Data/c.bin"},
         {"(0 Subfolder, 3 Files, Total 25769803776GB)"}},
        {"one per folder",
         {"Data/a.bin", "Data/A/b.bin", "Data/A/B/c.bin"},
         {"(1 Subfolder, 1 File, Total 25769803776GB)",
          "(1 Subfolder, 1 File, Total 17179869184GB)",
          "(0 Subfolder, 1 File, Total 8589934592GB)"}},
        {"two and one",
         {"Data/A/a.bin", "Data/A/b.bin", "Data/c.bin"},
         {"(1 Subfolder, 1 File, Total 25769803776GB)",
          "(0 Subfolder, 2 Files, Total 17179869184GB)"}},
    };
    const std::uint64_t largest = (std::uint64_t(1) << 63) - 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tree t;
        t.Folder("Data");
        WalkRun run;
        for (const char* file : c.files)
        {
            const QString rel = QString::fromLatin1(file);
            t.Folder(rel.left(rel.lastIndexOf('/')));
            t.File(rel);
            run.Fs.SizeOverride.insert(rel.mid(rel.lastIndexOf('/') + 1), largest);
        }
        run.Options.FolderInfo = true;
        run.Options.OnlyFolderNames = true;
        const QStringList lines = run.Walk(t.Path("Data"));
        ASSERT_EQ(lines.size(), c.rows.size()) << lines.join('\n').toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].endsWith(c.rows[i])) << lines[i].toStdString();
    }
}

// A size the system would not give is marked, not shown as an empty file, and adds nothing.
TEST(WalkFolder, UnknownSizeIsMarkedAndLeftOutOfTotals)
{
    Tree t;
    t.Folder("Data");
    t.File("Data/known.txt", 2048);
    t.File("Data/unknown.txt", 5);
    WalkRun run;
    run.Fs.SizeOverride.insert("unknown.txt", platform::kUnknownSize);
    run.Options.FolderInfo = true;
    run.Options.ShowSize = true;
    const QString root = t.Path("Data");
    EXPECT_EQ(run.Walk(root), QStringList({"[" + root + "](0 Subfolder, 2 Files, Total 2KB)",
                                           "  |- known.txt  2KB", "  *- unknown.txt  ?"}));
}

TEST(WalkFolder, ExclusionsStillCountInDetails)
{
    Tree t;
    t.Folder("Data/.hid");
    t.File("Data/.hid/wanted.doc", 1000);
    t.File("Data/.secret", 7);
    t.File("Data/a.txt", 1);
    t.File("Data/b.txt", 1);
    t.File("Data/c.txt", 1);
    ASSERT_EQ(::mkfifo(t.Path("Data/pipe").toUtf8().constData(), 0644), 0);
    const QString root = t.Path("Data");

    WalkRun run;
    run.Options.FolderInfo = true;
    EXPECT_EQ(run.Walk(root), QStringList({"[" + root + "](1 Subfolder, 5 Files, Total 1010Bytes)",
                                           "  |- a.txt", "  |- b.txt", "  *- c.txt"}));

    WalkRun images; // nothing wanted: still counted
    images.Options.FolderInfo = true;
    images.Options.ImageFiles = true;
    EXPECT_EQ(images.Walk(root),
              QStringList({"[" + root + "](1 Subfolder, 5 Files, Total 1010Bytes)"}));

    WalkRun skipEmpty; // the wanted file in the hidden folder does not keep its parent
    skipEmpty.Options.OtherTypes = "doc";
    skipEmpty.Options.SkipEmptyFolders = true;
    EXPECT_EQ(skipEmpty.Walk(root), QStringList{});

    WalkRun shown;
    shown.Options.SkipHidden = false;
    shown.Options.SkipSystem = false;
    EXPECT_EQ(shown.Walk(root),
              QStringList({"[" + root + "]", "  |- [.hid]", "  |    |- wanted.doc", "  |- .secret",
                           "  |- a.txt", "  |- b.txt", "  |- c.txt", "  *- pipe"}));
}

TEST(WalkFolder, SingleFileBranchDependsOnSubfolders)
{
    Tree t;
    t.Folder("Data/sub");
    t.File("Data/only.txt");
    t.Folder("Lone");
    t.File("Lone/only.txt");
    WalkRun run;
    EXPECT_EQ(run.Walk(t.Path("Data")),
              QStringList({"[" + t.Path("Data") + "]", "  |- [sub]", "  *- only.txt"}));
    EXPECT_EQ(run.Walk(t.Path("Lone")), QStringList({"[" + t.Path("Lone") + "]", "  |- only.txt"}));
    WalkRun both;
    both.Options.OnlyFolderNames = true;
    both.Options.SkipEmptyFolders = true;
    EXPECT_EQ(both.Walk(t.Path("Data")), QStringList{});
}

TEST(WalkFolder, SparseFiveGibibyteFile)
{
    Tree t;
    t.Folder("Data");
    t.File("Data/huge.bin", 5LL << 30);
    WalkRun run;
    run.Options.ShowSize = true;
    run.Options.FolderInfo = true;
    EXPECT_EQ(run.Walk(t.Path("Data")),
              QStringList({"[" + t.Path("Data") + "](0 Subfolder, 1 File, Total 5GB)",
                           "  |- huge.bin  5GB"}));
}

// The worked example at the head of engine/FolderWalk.h.
TEST(WalkFolder, HeaderExampleCallOrderAndStop)
{
    Tree t;
    DataTree(t);
    const QString root = t.Path("Data");
    WalkRun whole;
    whole.Walk(root);
    EXPECT_EQ(whole.Host.Shown,
              QStringList({root, root + "/Docs", root + "/Docs/Old", root + "/Music"}));
    EXPECT_EQ(whole.Host.Steps, 6 + 5 + 3 + 3);

    WalkRun stopped;
    stopped.Host.StopAfterPumps = 6 + 5; // the flag is set after the last entry of Docs
    EXPECT_EQ(stopped.Walk(root), Expected("[ROOT]\n"
                                           "  |- [Docs]\n"
                                           "  |    |- [Old]\n"
                                           "  |    |- x.doc\n"
                                           "  |    *- z.doc\n"
                                           "  |- [Music]\n"
                                           "  |- a.txt\n"
                                           "  *- b.txt",
                                           root));
    EXPECT_EQ(stopped.Host.Shown, whole.Host.Shown);
    EXPECT_EQ(stopped.Host.Steps, 6 + 5);
}

TEST(WalkFolder, StopBeforeFirstEntryListsHeadingOnly)
{
    Tree t;
    DataTree(t);
    WalkRun run;
    run.Host.Stop = true;
    EXPECT_EQ(run.Walk(t.Path("Data")), QStringList{"[" + t.Path("Data") + "]"});
    EXPECT_EQ(run.Host.Steps, 0);
}

TEST(WalkFolder, StopDuringFirstScanKeepsWhatWasFound)
{
    for (int stopAt = 1; stopAt <= 6; ++stopAt)
    {
        Tree t;
        DataTree(t);
        WalkRun run;
        run.Host.StopAfterPumps = stopAt;
        const QStringList lines = run.Walk(t.Path("Data"));
        SCOPED_TRACE(lines.join('\n').toStdString());
        EXPECT_EQ(run.Host.Steps, std::min(stopAt, 6)) << "no entry after the stop";
        const qsizetype items = lines.size() - 1;
        EXPECT_LE(items, stopAt);
        EXPECT_GE(items, stopAt - 2); // "." and ".." may be among those seen
        for (const QString& line : lines.mid(1))
            EXPECT_TRUE(line.startsWith("  |- ") || line.startsWith("  *- "))
                << "nothing below a subfolder";
    }
}

TEST(WalkFolder, UnreadableFolderIsListedEmpty)
{
    Tree t;
    DataTree(t);
    WalkRun run;
    run.Fs.Unreadable.insert(t.Path("Data/Docs"));
    run.Options.FolderInfo = true;
    const QStringList lines = run.Walk(t.Path("Data"));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.at(1), "  |- [Docs](0 Subfolder, 0 File, Total 0Bytes)");
    EXPECT_EQ(lines.at(2), "  |- [Music](0 Subfolder, 1 File, Total 3.81MB)");

    WalkRun missing;
    EXPECT_EQ(missing.Walk(t.Path("nowhere")), QStringList{"[" + t.Path("nowhere") + "]"});
    EXPECT_EQ(missing.Host.Steps, 0);
}

// The command line's hooks: pruned entries are absent, a depth limit unlists (and, without
// folder information, leaves unread) deeper folders, read failures reach the sink. Each case
// runs with and without the read-ahead, which must take the same decisions.
// Rules leaving out what the --exclude line `line` names.
filter::IgnoreRules Excluding(std::string_view line)
{
    filter::IgnoreRules rules;
    rules.AddLine(line);
    return rules;
}

struct HookCase
{
    const char* title;
    std::function<void(WalkHooks&, TBuildOptions&)> set;
    const char* lines;
    QStringList unreadable; // relative to the tree
    QStringList errors;     // folders reported unreadable
};

TEST(WalkFolder, HooksPruneLimitDepthAndReportReadErrors)
{
    Tree t;
    DataTree(t);
    t.Folder("Data/Docs/Old/Older");
    t.File("Data/Docs/Old/Older/w.doc", 20);
    const auto docs =
        std::make_shared<const filter::PruneRules>(QString(), Excluding("Docs"), false);
    const auto old = std::make_shared<const filter::PruneRules>(QString(), Excluding("Old"), false);
    const auto topA =
        std::make_shared<const filter::PruneRules>(QString(), Excluding("/a.txt"), false);
    const HookCase cases[] = {
        {"prune a folder: not listed, not counted",
         [&](WalkHooks& h, TBuildOptions& o)
         {
             h.Prune = docs;
             o.FolderInfo = true;
         },
         "[ROOT](1 Subfolder, 2 Files, Total 3.82MB)\n"
         "  |- [Music](0 Subfolder, 1 File, Total 3.81MB)\n"
         "  |    |- s.mp3\n"
         "  |- a.txt\n"
         "  *- b.txt",
         {},
         {}},
        {"prune a file: not listed, not counted",
         [&](WalkHooks& h, TBuildOptions& o)
         {
             h.Prune = topA;
             o.FolderInfo = true;
             o.OnlyFolderNames = true;
         },
         "[ROOT](2 Subfolders, 1 File, Total 3.82MB)\n"
         "  |- [Docs](1 Subfolder, 2 Files, Total 4.91KB)\n"
         "  |    |- [Old](1 Subfolder, 1 File, Total 30Bytes)\n"
         "  |         |- [Older](0 Subfolder, 1 File, Total 20Bytes)\n"
         "  |- [Music](0 Subfolder, 1 File, Total 3.81MB)",
         {},
         {}},
        {"a pruned unreadable folder is never opened",
         [&](WalkHooks& h, TBuildOptions&) { h.Prune = old; },
         "[ROOT]\n"
         "  |- [Docs]\n"
         "  |    |- x.doc\n"
         "  |    *- z.doc\n"
         "  |- [Music]\n"
         "  |    |- s.mp3\n"
         "  |- a.txt\n"
         "  *- b.txt",
         {"Data/Docs/Old"},
         {}},
        {"depth 0: the target's own files",
         [&](WalkHooks& h, TBuildOptions&) { h.MaxDepth = 0; },
         "[ROOT]\n"
         "  |- a.txt\n"
         "  *- b.txt",
         {"Data/Docs"},
         {}},
        {"depth 1 without folder info: deeper folders unread",
         [&](WalkHooks& h, TBuildOptions&) { h.MaxDepth = 1; },
         "[ROOT]\n"
         "  |- [Docs]\n"
         "  |    |- x.doc\n"
         "  |    *- z.doc\n"
         "  |- [Music]\n"
         "  |    |- s.mp3\n"
         "  |- a.txt\n"
         "  *- b.txt",
         {"Data/Docs/Old"},
         {}},
        {"depth 1 with folder info: deeper folders walked for true totals",
         [&](WalkHooks& h, TBuildOptions& o)
         {
             h.MaxDepth = 1;
             o.FolderInfo = true;
             o.OnlyFolderNames = true;
         },
         "[ROOT](2 Subfolders, 2 Files, Total 3.82MB)\n"
         "  |- [Docs](1 Subfolder, 2 Files, Total 4.91KB)\n"
         "  |- [Music](0 Subfolder, 1 File, Total 3.81MB)",
         {},
         {}},
        {"depth 2 with skip-empty: an unlisted wanted file keeps nothing",
         [&](WalkHooks& h, TBuildOptions& o)
         {
             h.MaxDepth = 2;
             o.OtherTypes = "doc";
             o.SkipEmptyFolders = true;
         },
         "[ROOT]\n"
         "  |- [Docs]\n"
         "       |- [Old]\n"
         "       |    |- y.doc\n"
         "       |- x.doc\n"
         "       *- z.doc",
         {},
         {}},
        {"no limit: read errors reported, listing as before",
         [&](WalkHooks&, TBuildOptions&) {},
         "[ROOT]\n"
         "  |- [Docs]\n"
         "  |    |- [Old]\n"
         "  |    |    |- [Older]\n"
         "  |    |    *- y.doc\n"
         "  |    |- x.doc\n"
         "  |    *- z.doc\n"
         "  |- [Music]\n"
         "  |    |- s.mp3\n"
         "  |- a.txt\n"
         "  *- b.txt",
         {"Data/Docs/Old/Older"},
         {"Data/Docs/Old/Older"}},
    };
    for (const HookCase& c : cases)
    {
        for (int ahead = 0; ahead < 2; ++ahead)
        {
            WalkRun run;
            run.ReadAhead = ahead == 1;
            for (const QString& rel : c.unreadable)
                run.Fs.Unreadable.insert(t.Path(rel));
            QStringList errors;
            run.Hooks.ReadError = [&](const QString& folder, int error)
            {
                EXPECT_EQ(error, EACCES);
                errors.append(folder.mid(t.Root().size() + 1));
            };
            c.set(run.Hooks, run.Options);
            EXPECT_EQ(run.Walk(t.Path("Data")).join('\n').toStdString(),
                      Expected(c.lines, t.Path("Data")).join('\n').toStdString())
                << c.title << (ahead ? " (read-ahead)" : "");
            EXPECT_EQ(errors.join(',').toStdString(), c.errors.join(',').toStdString())
                << c.title << (ahead ? " (read-ahead)" : "");
        }
    }
}

TEST(WalkFolder, LinksAndMountLoopsEnd)
{
    Tree t;
    t.Folder("Data/sub/deeper");
    t.File("Data/sub/deeper/f.txt");
    ASSERT_EQ(::symlink("..", t.Path("Data/sub/up").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink(t.Path("Data").toUtf8().constData(),
                        t.Path("Data/sub/deeper/root").toUtf8().constData()),
              0);
    WalkRun run;
    run.Fs.IdOverride.insert(t.Path("Data/sub/deeper"), run.Fs.IdOf(t.Path("Data")));
    EXPECT_EQ(run.Walk(t.Path("Data")), QStringList({"[" + t.Path("Data") + "]", "  |- [sub]",
                                                     "       |- [deeper]", "       *- up"}));
}

TEST(WalkFolder, OddNamesStayOnOneLine)
{
    Tree t;
    t.Folder("Data");
    const QByteArray root = platform::EncodePath(t.Path("Data"));
    Tree::RawFile(root + "/a b;c\\d:e.txt");
    Tree::RawFile(root + "/new\nline.txt");
    Tree::RawFile(root + "/bad\xff.txt");
    ASSERT_EQ(::mkdir((root + "/dir\xfe").constData(), 0755), 0);
    Tree::RawFile(root + "/dir\xfe/inside.txt");
    WalkRun run;
    EXPECT_EQ(run.Walk(t.Path("Data")),
              QStringList({"[" + t.Path("Data") + "]", QString::fromUtf8("  |- [dir\uFFFD]"),
                           "  |    |- inside.txt", "  |- a b;c\\d:e.txt",
                           QString::fromUtf8("  |- bad\uFFFD.txt"),
                           QString::fromUtf8("  *- new\u240Aline.txt")}));
}

TEST(WalkFolder, FileSystemRootEnds)
{
    WalkRun run;
    run.Options.IncludeSubfolders = false;
    run.Options.SkipHidden = false;
    const QStringList lines = run.Walk("/");
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.at(0), "[/]");
    for (const QString& line : lines.mid(1))
        EXPECT_FALSE(line.contains('[')) << "no subfolder is walked: " << line.toStdString();
    EXPECT_EQ(run.Host.Shown, QStringList{"/"});
}

TEST(WalkFolder, WebFilesFolderInPlaceOutOfTotals)
{
    Tree t;
    t.Folder("Data/page_files");
    t.Folder("Data/zeta");
    t.File("Data/page.htm", 100);
    t.File("Data/page_files/pic.png", 2000);
    t.File("Data/zeta/z.txt", 1);
    const QString root = t.Path("Data");
    WalkRun off;
    off.Options.FolderInfo = true;
    WalkRun on;
    on.Options.FolderInfo = true;
    on.Options.IncludeWebFolders = true;
    const QStringList plain = off.Walk(root);
    const QStringList web = on.Walk(root);
    EXPECT_EQ(plain.at(0), "[" + root + "](2 Subfolders, 1 File, Total 2.05KB)");
    EXPECT_EQ(web.at(0), "[" + root + "](2 Subfolders, 1 File, Total 101Bytes)");
    EXPECT_EQ(web.mid(1), plain.mid(1));
    EXPECT_EQ(web.mid(1),
              QStringList({"  |- [page_files](0 Subfolder, 1 File, Total 1.95KB)",
                           "  |    |- pic.png", "  |- [zeta](0 Subfolder, 1 File, Total 1Bytes)",
                           "  |    |- z.txt", "  *- page.htm"}));
    EXPECT_TRUE(IsWebFilesFolder("Page.FILES"));
    EXPECT_TRUE(IsWebFilesFolder("x_Files"));
    EXPECT_TRUE(IsWebFilesFolder("_files"));
    EXPECT_FALSE(IsWebFilesFolder("files"));
    EXPECT_FALSE(IsWebFilesFolder("page_files.bak"));
}

TEST(WalkFolder, SiblingStateCarriesIntoNextBuild)
{
    Tree t;
    t.Folder("Data/sub");
    t.File("Data/a.txt");
    t.File("Data/b.txt");
    t.Folder("Empty");
    WalkRun run;
    run.Header = {"h", "t", "x y"};
    run.Options.SkipEmptyFolders = true;
    TResultLines scratch;
    TFolderWalker walker(scratch, run.Fs);
    run.Walk(t.Path("Data"), &walker, false, &scratch);
    EXPECT_TRUE(walker.LastSibling);
    EXPECT_EQ(walker.ParentFileCount, 2);
    // A skipped top folder repairs the lines above it only when the carried count is 0. Its
    // search text is one blank, looked for in the tree prefix of the third line only.
    TResultLines lines;
    lines.Assign({"h", "t", "  |- x y"});
    TFolderWalker carried(lines, run.Fs);
    carried.ParentFileCount = 2;
    carried.RootFolder = t.Path("Empty");
    PrepareBuildOptions(run.Options);
    carried.WalkFolder(t.Path("Empty"), true, run.Options, run.Env, run.Host);
    EXPECT_EQ(lines.ToStringList(), QStringList({"h", "t", "  |- x y"}));
    TFolderWalker fresh(lines, run.Fs);
    fresh.RootFolder = t.Path("Empty");
    fresh.WalkFolder(t.Path("Empty"), true, run.Options, run.Env, run.Host);
    EXPECT_EQ(lines.ToStringList(), QStringList({"h", "t", "   |- x y"}));
}

// Random trees: the slot-based heading insert gives exactly the lines of the plain insert.
void RandomTree(Tree& t, const QString& rel, std::mt19937& rng, int depth)
{
    static const char* const kNames[] = {"a",  "B",  "c-d",     "it's", "e.f",
                                         ".h", "Zz", "m_files", "q"};
    static const char* const kExts[] = {".doc", ".txt", "", ".JPG"};
    const int folders = depth < 4 ? int(rng() % 4) : 0;
    for (int i = 0; i < folders; ++i)
    {
        const QString sub = rel + "/" + kNames[rng() % 9] + QString::number(i);
        t.Folder(sub);
        RandomTree(t, sub, rng, depth + 1);
    }
    const int files = int(rng() % 4);
    for (int i = 0; i < files; ++i)
        t.File(rel + "/f" + kNames[rng() % 9] + QString::number(i) + kExts[rng() % 4],
               rng() % 5000);
}

TEST(WalkFolder, SlotInsertMatchesPlainInsertOnRandomTrees)
{
    std::mt19937 rng(2024);
    for (int tree = 0; tree < 25; ++tree)
    {
        Tree t;
        t.Folder("R");
        RandomTree(t, "R", rng, 0);
        for (int variant = 0; variant < 8; ++variant)
        {
            WalkRun fast;
            TBuildOptions& o = fast.Options;
            o.SkipEmptyFolders = rng() % 2;
            o.FolderInfo = rng() % 2;
            o.ShowSize = rng() % 2;
            o.IncludeSubfolders = rng() % 5 != 0;
            o.OnlyFolderNames = rng() % 6 == 0;
            o.SkipHidden = rng() % 3 != 0;
            o.IncludeWebFolders = rng() % 2;
            o.OtherTypes = rng() % 2 ? "doc" : "";
            o.FolderMark = int(rng() % 4);
            WalkRun naive;
            naive.Options = o;
            TResultLines a, b;
            TFolderWalker wa(a, fast.Fs), wb(b, naive.Fs);
            wa.LastSibling = wb.LastSibling = rng() % 2;
            wa.ParentFileCount = wb.ParentFileCount = int(rng() % 2);
            const QStringList fastLines = fast.Walk(t.Path("R"), &wa, false, &a);
            const QStringList naiveLines = naive.Walk(t.Path("R"), &wb, true, &b);
            ASSERT_EQ(fastLines, naiveLines) << "tree " << tree << " variant " << variant;
            ASSERT_TRUE(o.SkipEmptyFolders || !fastLines.isEmpty()) << "nothing was compared";
        }
    }
}

// Random trees with the names that stress decoding, display and collation: the folders read
// ahead on a second thread give exactly the lines of folders read by the walk itself, for every
// option that changes what a scan delivers, and also when a stop cuts the walk short anywhere.
void MixedTree(Tree& t, const QString& rel, std::mt19937& rng, int depth)
{
    static const char* const kNames[] = {"a",
                                         "B",
                                         "re-do",
                                         "redo",
                                         "it's",
                                         "r\xc3\xa9sum\xc3\xa9",
                                         "\xe6\x96\x87\xe4\xbb\xb6",
                                         "x_files",
                                         "y.files",
                                         ".hid",
                                         "Zz",
                                         "\xc3\x9c"
                                         "ber",
                                         "a b",
                                         "e.f",
                                         "line\x01"
                                         "feed"};
    static const char* const kExts[] = {".doc", ".txt", "", ".JPG", ".mp3", ".exe"};
    const int folders = depth < 3 ? int(rng() % 5) : 0;
    QString lastSub = "nowhere";
    for (int i = 0; i < folders; ++i)
    {
        const QString sub = rel + "/" + QString::fromUtf8(kNames[rng() % 15]) + QString::number(i);
        lastSub = sub.mid(rel.size() + 1);
        t.Folder(sub);
        MixedTree(t, sub, rng, depth + 1);
        if (rng() % 6 == 0)
        {
            ASSERT_EQ(::chmod(t.Path(sub).toUtf8().constData(), 0555), 0);
        }
    }
    const int files = int(rng() % 7);
    for (int i = 0; i < files; ++i)
    {
        const QString name = rel + "/f" + QString::fromUtf8(kNames[rng() % 15]) + QString::number(i)
                             + kExts[rng() % 6];
        const int kind = int(rng() % 10);
        if (kind == 0)
        {
            ASSERT_EQ(::mkfifo(t.Path(name).toUtf8().constData(), 0644), 0);
        }
        else if (kind == 1)
        {
            Tree::RawFile(platform::EncodePath(t.Path(rel)) + "/bad\xff" + QByteArray::number(i),
                          rng() % 3000);
        }
        else
        {
            t.File(name, qint64(rng() % 4) << (rng() % 34), 1000000000 + qint64(rng() % 700000000));
            if (kind == 2)
            {
                ASSERT_EQ(::chmod(t.Path(name).toUtf8().constData(), 0444), 0);
            }
        }
    }
    // A link now and then: back up, to itself, to a sibling folder, or to nothing; a file
    // unless links are followed.
    if (rng() % 3 == 0)
    {
        const QString targets[] = {"..", ".", lastSub, "nowhere"};
        const QString target = targets[rng() % 4];
        const QString link = rel + "/l" + QString::fromUtf8(kNames[rng() % 15]);
        ASSERT_EQ(::symlink(target.toUtf8().constData(), t.Path(link).toUtf8().constData()), 0);
    }
}

// Every option that shapes a scan, set from the bits of `bits`.
TBuildOptions OptionsFromBits(unsigned bits)
{
    TBuildOptions o;
    o.ShowSize = bits & 1;
    o.ShowDate = bits & 2;
    o.FolderInfo = bits & 4;
    o.SkipHidden = bits & 8;
    o.SkipSystem = bits & 16;
    o.SkipReadOnly = bits & 32;
    o.SkipEmptyFolders = bits & 64;
    o.IncludeWebFolders = bits & 128;
    o.IncludeSubfolders = !(bits & 256);
    o.OnlyFolderNames = bits & 512;
    o.OtherTypes = bits & 1024 ? "doc;mp3" : "";
    o.NamePatterns = bits & 2048 ? "re*" : "";
    o.DateKind = int(bits >> 12) % 3;
    return o;
}

// Walk set-ups compared: index 0 is the walk's own reads, 1 to 3 that many reader threads;
// 4 is two readers that spread the stats of every folder past its first two entries over
// threads.
constexpr int kReaderCounts = 5;

void UseReaders(TFolderWalker& walker, int r)
{
    struct SetUp
    {
        int Readers;
        std::size_t SplitStatsAt;
    };
    static constexpr SetUp kSetUps[kReaderCounts] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {2, 2}};
    walker.UseReadAhead = kSetUps[r].Readers > 0;
    walker.ReaderThreads = kSetUps[r].Readers;
    walker.SplitStatsAt = kSetUps[r].SplitStatsAt;
    if (kSetUps[r].SplitStatsAt > 0) // the large-folder paths: records beside lines too
        walker.RecordsAlongsideAt = kSetUps[r].SplitStatsAt;
}

// A folder's record carries its own times and read-only attribute as they were before the walk
// read the folder (a read may move its access time on), with every reader set-up: from its
// parent's scan, one that could not be opened too; only the target folder is looked up by path.
TEST(WalkFolder, FolderRecordsCarryTheirOwnTimes)
{
    Tree t;
    DataTree(t);
    t.Folder("Data/Locked");
    t.Folder("Data/Docs/Shut");
    ASSERT_TRUE(QFile::setPermissions(t.Path("Data/Docs/Old"),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QStringList folders = {"Data",           "Data/Docs",   "Data/Docs/Old",
                                 "Data/Docs/Shut", "Data/Locked", "Data/Music"};
    const auto native = platform::FileSystem::CreateNative();
    for (int r = 0; r < kReaderCounts; ++r)
    {
        // Accessed long before the last change: reading the folder moves the access time on.
        std::map<QString, platform::DirEntry> before;
        for (int i = 0; i < folders.size(); ++i)
        {
            const timeval times[2] = {{1000000000 + i, 0}, {1500000000 + i, 0}};
            ASSERT_EQ(::utimes(QFile::encodeName(t.Path(folders[i])).constData(), times), 0);
            ASSERT_TRUE(native->ReadFolderTimes(t.Path(folders[i]), before[t.Path(folders[i])]));
        }
        WalkRun run;
        run.Fs.Unreadable.insert(t.Path("Data/Docs/Shut"));
        std::map<QString, RecordFacts> records;
        run.Hooks.Record = [&](const WalkRecord& rec)
        {
            if (rec.IsFolder)
                records[rec.Folder] = rec.Entry;
        };
        TResultLines out;
        TFolderWalker walker(out, run.Fs);
        walker.Hooks = run.Hooks;
        UseReaders(walker, r);
        run.Walk(t.Path("Data"), &walker, false, &out);
        EXPECT_EQ(run.Fs.FolderTimeReads, 1) << "only the target folder, " << r;
        ASSERT_EQ(records.size(), std::size_t(folders.size())) << r;
        for (const QString& rel : folders)
        {
            const platform::DirEntry& expected = before[t.Path(rel)];
            const RecordFacts& got = records[t.Path(rel)];
            EXPECT_NE(got.LastWriteTime, platform::kUnknownTime) << rel.toStdString();
            EXPECT_EQ(got.CreationTime, expected.CreationTime) << rel.toStdString() << r;
            EXPECT_EQ(got.LastAccessTime, expected.LastAccessTime) << rel.toStdString() << r;
            EXPECT_EQ(got.LastWriteTime, expected.LastWriteTime) << rel.toStdString() << r;
            EXPECT_EQ(got.Attributes & platform::kAttrReadOnly,
                      rel == "Data/Docs/Old" ? platform::kAttrReadOnly : 0u)
                << rel.toStdString() << r;
        }
    }
}

TEST(WalkFolder, ReadAheadMatchesOwnReadsOnRandomTrees)
{
    std::mt19937 rng(77);
    int byName = 0;
    int spread = 0;
    for (int tree = 0; tree < 6; ++tree)
    {
        Tree t;
        t.Folder("R");
        MixedTree(t, "R", rng, 0);
        // Some folders fail to open: a reader delivers them as empty, as the walk's own read.
        QSet<QString> unreadable;
        QStringList all;
        QDirIterator folders(t.Path("R"), QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                             QDirIterator::Subdirectories);
        for (int i = 0; folders.hasNext(); ++i)
        {
            all.append(QDir::cleanPath(folders.next()));
            if (i % 4 == tree % 4)
                unreadable.insert(all.back());
        }
        for (unsigned bits = 0; bits < (1u << 12); bits += 1 + rng() % 23)
        {
            const TBuildOptions options = OptionsFromBits(bits | unsigned(rng() % 3) << 12);
            // The command line's limits too: links followed, one device (a folder elsewhere),
            // a depth limit, files that cannot be stat-ed.
            WalkHooks hooks;
            hooks.FollowLinks = rng() % 2;
            hooks.OneFileSystem = rng() % 2;
            hooks.MaxDepth = rng() % 4 == 0 ? int(rng() % 3) : -1;
            const QString elsewhere = all.isEmpty() ? QString() : all[int(rng() % all.size())];
            const QString unstatable = rng() % 2 ? "it's" : "";
            // Records ride along too: a large folder's records keep their own names.
            const bool withRecords = rng() % 2;
            QStringList lines[kReaderCounts];
            QStringList errors[kReaderCounts];
            QStringList records[kReaderCounts];
            for (int r = 0; r < kReaderCounts; ++r)
            {
                WalkRun run;
                run.Options = options;
                run.Fs.Unreadable = unreadable;
                run.Fs.UnstatableMark = unstatable;
                if (!elsewhere.isEmpty() && !unreadable.contains(elsewhere))
                {
                    platform::FolderId id = run.Fs.IdOf(elsewhere);
                    id.Device += 1000;
                    run.Fs.IdOverride.insert(elsewhere, id);
                }
                TResultLines out;
                TFolderWalker walker(out, run.Fs);
                walker.Hooks = hooks;
                walker.Hooks.FileError = [&errors, r](const QString& file, int)
                { errors[r].append(file); };
                walker.Hooks.ReadError = [&errors, r](const QString& folder, int)
                { errors[r].append(folder); };
                if (withRecords)
                    walker.Hooks.Record = [&records, r](const WalkRecord& rec)
                    {
                        const RecordFacts& f = rec.Entry;
                        const QString path =
                            rec.IsFolder ? rec.Folder : rec.Folder + "/" + rec.Name.toString();
                        records[r].append(QStringLiteral("%1|%2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12")
                                              .arg(path, rec.Name.toString())
                                              .arg(rec.IsFolder)
                                              .arg(f.Attributes)
                                              .arg(f.Size)
                                              .arg(f.CreationTime)
                                              // The first walk's read of a folder, or of a
                                              // link's target, may move its access time
                                              // on: later walks see that.
                                              .arg(rec.IsFolder || !rec.LinkTarget.isEmpty()
                                                       ? 0
                                                       : f.LastAccessTime)
                                              .arg(f.LastWriteTime)
                                              .arg(rec.Depth)
                                              .arg(rec.SubCount)
                                              .arg(rec.Total)
                                              .arg(rec.LinkTarget.toString()));
                    };
                UseReaders(walker, r);
                lines[r] = run.Walk(t.Path("R"), &walker, false, &out);
                byName += run.Fs.SubfolderOpens;
                spread += run.Fs.SpreadFolders;
            }
            for (int r = 1; r < kReaderCounts; ++r)
            {
                ASSERT_EQ(lines[r], lines[0])
                    << "tree " << tree << " options " << bits << " readers " << r;
                ASSERT_EQ(errors[r], errors[0])
                    << "tree " << tree << " options " << bits << " readers " << r;
                ASSERT_EQ(records[r], records[0])
                    << "tree " << tree << " options " << bits << " readers " << r;
            }
            // Every listed line has its record (the walk's lines hold no header or trailer).
            ASSERT_EQ(withRecords && !lines[0].isEmpty(), !records[0].isEmpty())
                << tree << " " << bits;
            for (const QString& record : records[0]) // each names a real entry, not its line text
            {
                const QString path = record.section('|', 0, 0);
                struct stat st;
                ASSERT_EQ(::lstat(platform::EncodePath(path).constData(), &st), 0)
                    << path.toStdString();
            }
            ASSERT_TRUE(options.SkipEmptyFolders || !lines[0].isEmpty()) << "nothing was compared";
        }
    }
    EXPECT_GT(byName, 0) << "the reader must have opened subfolders below their open parent";
    EXPECT_GT(spread, 100) << "folders must have had their stats spread over threads";
}

TEST(WalkFolder, ReadAheadBeyondHeldDepthMatchesOwnReads)
{
    // The reader keeps at most 128 folders open; deeper ones are opened by their path.
    Tree t;
    const QString deepest = "R" + QString("/d").repeated(140);
    t.Folder(deepest);
    for (int depth = 20; depth <= 140; depth += 20)
        t.File("R" + QString("/d").repeated(depth) + ".txt", depth);
    t.File(deepest + "/last.txt", 1);
    QStringList lines[kReaderCounts];
    int byName[kReaderCounts];
    for (int r = 0; r < kReaderCounts; ++r)
    {
        WalkRun run;
        run.Options.ShowSize = run.Options.FolderInfo = true;
        TResultLines out;
        TFolderWalker walker(out, run.Fs);
        UseReaders(walker, r);
        lines[r] = run.Walk(t.Path("R"), &walker, false, &out);
        byName[r] = run.Fs.SubfolderOpens;
    }
    EXPECT_EQ(lines[0].size(), 141 + 7 + 1);
    EXPECT_EQ(byName[0], 0);
    for (int r = 1; r < kReaderCounts; ++r)
    {
        EXPECT_EQ(lines[r], lines[0]) << "readers " << r;
        EXPECT_EQ(byName[r], 128) << "readers " << r;
    }
}

TEST(WalkFolder, ReadAheadStopsLikeOwnReads)
{
    std::mt19937 rng(5);
    Tree t;
    t.Folder("R");
    MixedTree(t, "R", rng, 0);
    WalkRun whole;
    whole.Options.FolderInfo = true;
    whole.Walk(t.Path("R"));
    ASSERT_GT(whole.Host.Pumps, 20);
    for (int stopAt = 1; stopAt <= whole.Host.Pumps; stopAt += 1 + stopAt / 8)
    {
        QStringList lines[kReaderCounts];
        int steps[kReaderCounts];
        for (int r = 0; r < kReaderCounts; ++r)
        {
            WalkRun run;
            run.Options.FolderInfo = run.Options.ShowSize = true;
            run.Host.StopAfterPumps = stopAt;
            TResultLines out;
            TFolderWalker walker(out, run.Fs);
            UseReaders(walker, r);
            lines[r] = run.Walk(t.Path("R"), &walker, false, &out);
            steps[r] = run.Host.Steps;
        }
        for (int r = 0; r < kReaderCounts; ++r)
        {
            EXPECT_EQ(steps[r], stopAt) << "readers " << r;
            ASSERT_EQ(lines[r], lines[0]) << "stop after " << stopAt << " readers " << r;
        }
        ASSERT_GT(lines[0].size(), 0) << "the heading is always there";
    }
}

// A folder and links of every kind: to a sibling folder, back to an ancestor, through another
// link, to nothing, to a file. The folder's times differ from the link's own.
void LinkTree(Tree& t)
{
    t.Folder("Data/real/deep");
    t.File("Data/real/deep/f.txt", 3);
    t.File("Data/file.txt", 2);
    const auto link = [&](const char* target, const char* rel)
    { ASSERT_EQ(::symlink(target, t.Path(rel).toUtf8().constData()), 0) << rel; };
    link("..", "Data/real/up");
    link("real", "Data/toreal");
    link("toreal", "Data/chain");
    link("nowhere", "Data/dangling");
    link("file.txt", "Data/tofile");
    Tree::SetTimes(t.Path("Data/real").toUtf8(), kWhenUtc);
    Tree::SetTimes(t.Path("Data/toreal").toUtf8(), kWhenUtc + 86400);
}

struct CrossingCase
{
    const char* title;
    bool followLinks;
    bool oneFileSystem;
    QStringList otherDevice; // folders (relative to the tree) given another device
    const char* lines;
};

TEST(WalkFolder, FollowedLinksAndOtherDevices)
{
    Tree t;
    LinkTree(t);
    const char* const kUnfollowed = "[ROOT](1 Subfolder, 5 Files, Total 32Bytes)\n"
                                    "  |- [real](1 Subfolder, 1 File, Total 5Bytes)\n"
                                    "  |    |- [deep](0 Subfolder, 1 File, Total 3Bytes)\n"
                                    "  |    |    |- f.txt  3Bytes\n"
                                    "  |    *- up  2Bytes\n"
                                    "  |- chain  6Bytes\n"
                                    "  |- dangling  7Bytes\n"
                                    "  |- file.txt  2Bytes\n"
                                    "  |- tofile  8Bytes\n"
                                    "  *- toreal  4Bytes";
    const CrossingCase cases[] = {
        {"links are files with their own sizes", false, false, {}, kUnfollowed},
        {"followed: the folder entered once, where the walk first reaches it (the chain); the "
         "way back and the other ways to it listed, not entered; the rest files",
         true,
         false,
         {},
         "[ROOT](3 Subfolders, 3 Files, Total 20Bytes)\n"
         "  |- [chain](2 Subfolders, 0 File, Total 3Bytes)\n"
         "  |    |- [deep](0 Subfolder, 1 File, Total 3Bytes)\n"
         "  |    |    |- f.txt  3Bytes\n"
         "  |    |- [up](0 Subfolder, 0 File, Total 0Bytes)\n"
         "  |- [real](0 Subfolder, 0 File, Total 0Bytes)\n"
         "  |- [toreal](0 Subfolder, 0 File, Total 0Bytes)\n"
         "  |- dangling  7Bytes\n"
         "  |- file.txt  2Bytes\n"
         "  *- tofile  8Bytes"},
        {"another device, not asked: entered", false, false, {"Data/real"}, kUnfollowed},
        {"one file system: a mount point is listed empty",
         false,
         true,
         {"Data/real"},
         "[ROOT](1 Subfolder, 5 Files, Total 27Bytes)\n"
         "  |- [real](0 Subfolder, 0 File, Total 0Bytes)\n"
         "  |- chain  6Bytes\n"
         "  |- dangling  7Bytes\n"
         "  |- file.txt  2Bytes\n"
         "  |- tofile  8Bytes\n"
         "  *- toreal  4Bytes"},
        {"one file system: compared with the target's device, at any depth",
         false,
         true,
         {"Data/real/deep"},
         "[ROOT](1 Subfolder, 5 Files, Total 29Bytes)\n"
         "  |- [real](1 Subfolder, 1 File, Total 2Bytes)\n"
         "  |    |- [deep](0 Subfolder, 0 File, Total 0Bytes)\n"
         "  |    *- up  2Bytes\n"
         "  |- chain  6Bytes\n"
         "  |- dangling  7Bytes\n"
         "  |- file.txt  2Bytes\n"
         "  |- tofile  8Bytes\n"
         "  *- toreal  4Bytes"},
        {"one file system and links: a link onto another device is not entered",
         true,
         true,
         {"Data/toreal", "Data/chain"},
         "[ROOT](3 Subfolders, 3 Files, Total 20Bytes)\n"
         "  |- [chain](0 Subfolder, 0 File, Total 0Bytes)\n"
         "  |- [real](2 Subfolders, 0 File, Total 3Bytes)\n"
         "  |    |- [deep](0 Subfolder, 1 File, Total 3Bytes)\n"
         "  |    |    |- f.txt  3Bytes\n"
         "  |    |- [up](0 Subfolder, 0 File, Total 0Bytes)\n"
         "  |- [toreal](0 Subfolder, 0 File, Total 0Bytes)\n"
         "  |- dangling  7Bytes\n"
         "  |- file.txt  2Bytes\n"
         "  *- tofile  8Bytes"},
    };
    for (const CrossingCase& c : cases)
    {
        for (int r = 0; r < kReaderCounts; ++r)
        {
            WalkRun run;
            run.Options.FolderInfo = run.Options.ShowSize = true;
            run.Hooks.FollowLinks = c.followLinks;
            run.Hooks.OneFileSystem = c.oneFileSystem;
            for (const QString& rel : c.otherDevice)
            {
                platform::FolderId id = run.Fs.IdOf(t.Path(rel));
                id.Device += 1000;
                run.Fs.IdOverride.insert(t.Path(rel), id);
            }
            TResultLines out;
            TFolderWalker walker(out, run.Fs);
            walker.Hooks = run.Hooks;
            UseReaders(walker, r);
            EXPECT_EQ(run.Walk(t.Path("Data"), &walker, false, &out).join('\n').toStdString(),
                      Expected(c.lines, t.Path("Data")).join('\n').toStdString())
                << c.title << ", readers " << r;
        }
    }
}

// A followed link's record is its folder's: kind, times and total (none where the folder was
// entered before, by the chain); unfollowed, the link's own.
TEST(WalkFolder, FollowedLinkRecordsTheFolderItLeadsTo)
{
    Tree t;
    LinkTree(t);
    struct Case
    {
        bool follow;
        const char* link;
        bool isFolder;
        qint64 written;
        std::uint64_t size;
    };
    const Case cases[] = {
        {false, "toreal", false, kWhenUtc + 86400, 4}, // the link's length
        {true, "chain", true, kWhenUtc, 3},            // the folder's total
        {true, "toreal", true, kWhenUtc, 0},           // entered by the chain already
    };
    for (const Case& c : cases)
    {
        WalkRun run;
        run.Options.FolderInfo = true;
        run.Hooks.FollowLinks = c.follow;
        std::vector<std::tuple<bool, QString, platform::FileTime, std::uint64_t>> seen;
        run.Hooks.Record = [&](const WalkRecord& r)
        {
            const QString path = r.IsFolder ? r.Folder : r.Folder + "/" + r.Name.toString();
            if (path == t.Path("Data/") + c.link)
                seen.emplace_back(r.IsFolder, r.Name.toString(), r.Entry.LastWriteTime,
                                  r.IsFolder ? r.Total : r.Entry.Size);
        };
        run.Walk(t.Path("Data"));
        SCOPED_TRACE(std::string(c.link) + (c.follow ? " followed" : ""));
        ASSERT_EQ(seen.size(), 1u);
        const auto& [isFolder, name, written, size] = seen.front();
        EXPECT_EQ(isFolder, c.isFolder);
        EXPECT_EQ(name, c.link);
        EXPECT_EQ(written, platform::FileTime(c.written + 11644473600LL) * 10000000ULL);
        EXPECT_EQ(size, c.size);
    }
}

// Files whose details could not be read reach their sink in walk order, the same with every
// reader count; only entries the walk kept count, and only when details were asked for.
TEST(WalkFolder, FilesThatCannotBeStatedAreReported)
{
    const auto zDoc =
        std::make_shared<const filter::PruneRules>(QString(), Excluding("z.doc"), false);
    Tree t;
    DataTree(t);
    struct
    {
        const char* title;
        std::function<void(WalkHooks&, TBuildOptions&)> set;
        QStringList files; // sorted, relative to the tree
        const char* line;  // a line that must be in the listing
    } cases[] = {
        {"sizes asked",
         [](WalkHooks&, TBuildOptions& o) { o.ShowSize = true; },
         {"Data/Docs/Old/y.doc", "Data/Docs/x.doc", "Data/Docs/z.doc"},
         "  |    |- x.doc  ?"},
        {"names only: nothing was read, nothing failed",
         [](WalkHooks&, TBuildOptions&) {},
         {},
         "  |    |- x.doc"},
        {"totals of unlisted files",
         [](WalkHooks& h, TBuildOptions& o)
         {
             o.FolderInfo = true;
             o.OtherTypes = "mp3";
             o.SkipEmptyFolders = true;
             h.MaxDepth = 1;
         },
         {"Data/Docs/Old/y.doc", "Data/Docs/x.doc", "Data/Docs/z.doc"},
         "  |- [Music](0 Subfolder, 1 File, Total 3.81MB)"},
        {"a pruned file is not there",
         [&](WalkHooks& h, TBuildOptions& o)
         {
             o.ShowDate = true;
             h.Prune = zDoc;
         },
         {"Data/Docs/Old/y.doc", "Data/Docs/x.doc"},
         "  |    *- x.doc   ?/?/? ?:??:??"},
    };
    for (const auto& c : cases)
    {
        QStringList seen[kReaderCounts];
        for (int r = 0; r < kReaderCounts; ++r)
        {
            WalkRun run;
            run.Fs.UnstatableMark = ".doc";
            c.set(run.Hooks, run.Options);
            run.Hooks.FileError = [&](const QString& file, int error)
            {
                EXPECT_EQ(error, EACCES);
                seen[r].append(file.mid(t.Root().size() + 1));
            };
            TResultLines out;
            TFolderWalker walker(out, run.Fs);
            walker.Hooks = run.Hooks;
            UseReaders(walker, r);
            const QStringList lines = run.Walk(t.Path("Data"), &walker, false, &out);
            EXPECT_TRUE(lines.contains(c.line)) << c.title << "\n"
                                                << lines.join('\n').toStdString();
            EXPECT_EQ(seen[r], seen[0]) << c.title << ", readers " << r;
        }
        QStringList sorted = seen[0];
        sorted.sort();
        EXPECT_EQ(sorted, c.files) << c.title;
    }
}

// 41 folders, each holding two links to the next: followed, each folder is entered once (by the
// first link the walk reaches) and the second link is a heading alone; entered at every way in,
// the walk would take 2^40 folders. The stop far past the right count only keeps a broken rule
// from running for hours.
TEST(WalkFolder, FollowedLinksEnterEachFolderOnce)
{
    constexpr int kFolders = 41;
    Tree t;
    for (int i = 0; i < kFolders; ++i)
    {
        t.Folder(QString("R/f%1").arg(i));
        for (const char* link : {"a", "b"})
        {
            if (i + 1 < kFolders)
            {
                ASSERT_EQ(::symlink(qPrintable(QString("../f%1").arg(i + 1)),
                                    qPrintable(t.Path(QString("R/f%1/%2").arg(i).arg(link)))),
                          0);
            }
        }
    }
    t.File(QString("R/f%1/end.txt").arg(kFolders - 1), 1);
    for (int r = 0; r < kReaderCounts; ++r)
    {
        WalkRun run;
        run.Hooks.FollowLinks = true;
        run.Host.StopAfterPumps = 100000;
        TResultLines out;
        TFolderWalker walker(out, run.Fs);
        walker.Hooks = run.Hooks;
        UseReaders(walker, r);
        const QStringList lines = run.Walk(t.Path("R/f0"), &walker, false, &out);
        EXPECT_FALSE(run.Host.Stop) << "readers " << r;
        EXPECT_EQ(run.Host.Shown.size(), 1 + 2 * (kFolders - 1)) << "readers " << r;
        ASSERT_EQ(lines.size(), 1 + 2 * (kFolders - 1) + 1) << "readers " << r;
        EXPECT_EQ(lines.filter("end.txt").size(), 1) << "the chain of first links reaches the end";
        EXPECT_EQ(lines[2], "  |    |- [a]") << "f1 entered through its first link";
        EXPECT_EQ(lines.last(), "  |- [b]") << "the second link in f0: listed, not entered";
    }
}

// Folders that answer after a while, some much later than others: readers end out of the walk's
// order, as on a network share, and the file system says each request waits, so the walk
// chooses its own (large) number of requests in flight.
class SlowFileSystem : public TestFileSystem
{
public:
    std::unique_ptr<platform::DirScan> OpenFolder(const QString& path, platform::EntryNeeds needs,
                                                  int* error = nullptr) override
    {
        Wait(path);
        return TestFileSystem::OpenFolder(path, needs, error);
    }
    std::unique_ptr<platform::DirScan> OpenSubfolder(const platform::DirScan& parent,
                                                     const QString& name, const QString& fullPath,
                                                     platform::EntryNeeds needs,
                                                     int* error = nullptr) override
    {
        Wait(fullPath);
        return TestFileSystem::OpenSubfolder(parent, name, fullPath, needs, error);
    }
    bool WaitsPerRequest(const QString&) override { return true; }

private:
    static void Wait(const QString& path)
    {
        // The folders right below the target ("R") are slower than a wait's slice, so however
        // fast the machine, the walk reaches the first of them before it is read and waits.
        if (path.section(QLatin1Char('/'), -2, -2) == QLatin1String("R"))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            return;
        }
        const std::size_t h = qHash(path, 0) % 8;
        std::this_thread::sleep_for(std::chrono::milliseconds(h == 0 ? 200 : h));
    }
};

// A host whose stop comes while the walk waits for a folder (Ctrl-C on a slow mount): it
// remembers how many entries had passed.
class StopWhileWaiting : public RecordingHost
{
public:
    void Waiting() override
    {
        if (++Waits == StopAtWait)
        {
            Stop = true;
            PumpsAtStop = Pumps;
        }
    }
    int Waits = 0;
    int StopAtWait = 0; // 0: never
    int PumpsAtStop = -1;
};

QStringList WalkWith(TFolderWalker& walker, TResultLines& out, const QString& root,
                     TBuildOptions options, WalkHost& host)
{
    PrepareBuildOptions(options);
    walker.Indent.clear();
    walker.RootFolder = root;
    walker.WalkFolder(root, true, options, PlusOneHour(), host);
    return out.ToStringList();
}

// The walk with many requests in flight on a slow file system gives what one thread reading
// for itself gives: lines, read errors and records; stopped after any entry, or while waiting
// for a folder, the same lines as one thread stopped at that point.
TEST(WalkFolder, InFlightWalkMatchesOneThread)
{
    std::mt19937 rng(31);
    Tree t;
    for (int k = 0; k < 5; ++k)
    {
        t.Folder(QString("R/s%1/t").arg(k));
        MixedTree(t, QString("R/s%1").arg(k), rng, 1);
    }
    QSet<QString> unreadable;
    QDirIterator folders(t.Path("R"), QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                         QDirIterator::Subdirectories);
    for (int i = 0; folders.hasNext(); ++i)
        if (const QString f = QDir::cleanPath(folders.next()); i % 5 == 2)
            unreadable.insert(f);
    ASSERT_FALSE(unreadable.isEmpty());
    TBuildOptions options;
    options.ShowSize = options.ShowDate = options.FolderInfo = true;
    const auto walk = [&](bool inFlight, RecordingHost& host, QStringList* log)
    {
        SlowFileSystem slow;
        TestFileSystem plain;
        TestFileSystem& fs = inFlight ? slow : plain;
        fs.Unreadable = unreadable;
        TResultLines out;
        TFolderWalker walker(out, fs);
        walker.UseReadAhead = inFlight;
        walker.SplitStatsAt = inFlight ? 3 : 0; // the stats of most folders spread too
        walker.RecordsAlongsideAt = 2;
        walker.Hooks.ReadError = [log](const QString& folder, int) { log->append(folder); };
        walker.Hooks.Record = [log](const WalkRecord& r)
        { log->append(r.Folder + "|" + r.Name.toString() + QString::number(r.Entry.Size)); };
        return WalkWith(walker, out, t.Path("R"), options, host);
    };
    RecordingHost oneHost;
    QStringList oneLog;
    const QStringList one = walk(false, oneHost, &oneLog);
    RecordingHost manyHost;
    QStringList manyLog;
    EXPECT_EQ(walk(true, manyHost, &manyLog), one);
    EXPECT_EQ(manyLog, oneLog);
    EXPECT_EQ(manyHost.Steps, oneHost.Steps);
    ASSERT_GT(oneHost.Pumps, 30);

    for (int stopAt = 1; stopAt < oneHost.Pumps; stopAt += 7)
    {
        RecordingHost a;
        RecordingHost b;
        a.StopAfterPumps = b.StopAfterPumps = stopAt;
        QStringList ignored;
        EXPECT_EQ(walk(true, b, &ignored), walk(false, a, &ignored)) << "stop after " << stopAt;
        EXPECT_EQ(b.Steps, stopAt);
    }
    int stoppedWaiting = 0;
    for (int stopAtWait = 1; stopAtWait <= 9; stopAtWait += 2)
    {
        StopWhileWaiting waiting;
        waiting.StopAtWait = stopAtWait;
        QStringList ignored;
        const QStringList lines = walk(true, waiting, &ignored);
        if (waiting.PumpsAtStop < 0)
            continue; // the walk ended with fewer waits
        ++stoppedWaiting;
        RecordingHost reference;
        reference.StopAfterPumps = waiting.PumpsAtStop;
        reference.Stop = waiting.PumpsAtStop == 0;
        EXPECT_EQ(lines, walk(false, reference, &ignored)) << "stop at wait " << stopAtWait;
        EXPECT_EQ(waiting.Steps, waiting.PumpsAtStop) << "no entry passes after the stop";
        EXPECT_EQ(waiting.Waits, stopAtWait) << "the wait ends at the stop";
    }
    EXPECT_GT(stoppedWaiting, 0) << "the walk must have waited for a slow folder";
}

// A slow mount where one folder's first open is held until the test lets it go (or, at the
// latest, after kLongest): a request in flight that the server has not answered yet.
class HeldFileSystem : public TestFileSystem
{
public:
    static constexpr std::chrono::seconds kLongest{10};

    std::unique_ptr<platform::DirScan> OpenSubfolder(const platform::DirScan& parent,
                                                     const QString& name, const QString& fullPath,
                                                     platform::EntryNeeds needs,
                                                     int* error = nullptr) override
    {
        ++Inside;
        if (name == Held && !m_heldOnce.exchange(true))
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_let.wait_for(lock, kLongest, [this] { return m_letGo; });
        }
        auto scan = TestFileSystem::OpenSubfolder(parent, name, fullPath, needs, error);
        --Inside;
        return scan;
    }
    bool WaitsPerRequest(const QString&) override { return true; }
    bool Lasting() const override { return true; }

    void LetGo()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_letGo = true;
        m_let.notify_all();
    }
    // Until no call is inside this file system (bounded by kLongest and a margin).
    bool Quiet() const
    {
        for (int i = 0; i < 2000 && Inside.load() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Inside.load() == 0;
    }

    QString Held;
    std::atomic<int> Inside = 0; // calls not yet returned

private:
    std::mutex m_mutex;
    std::condition_variable m_let;
    bool m_letGo = false;
    std::atomic<bool> m_heldOnce = false; // only the first open of Held is held
};

// A host that stops while the walk waits for the folder `at` and notes the folder-time
// look-ups made by then.
class StopWhileWaitingFor : public RecordingHost
{
public:
    StopWhileWaitingFor(const TestFileSystem& fs, QString at)
        : m_fs(fs)
        , m_at(std::move(at))
    {
    }
    void Waiting() override
    {
        if (Stop || Shown.isEmpty() || !Shown.last().endsWith(m_at))
            return;
        Stop = true;
        TimeReadsAtStop = m_fs.FolderTimeReads.load();
    }
    int TimeReadsAtStop = -1;

private:
    const TestFileSystem& m_fs;
    QString m_at;
};

// Stopped on a slow mount, the walk ends without waiting for the requests its readers have in
// flight, and asks for nothing more (the target's date was read before the walk); the readers
// left behind end on their own once answered, on their own copies of the walk's settings and
// rules (the walker, options and rules are gone by then: the sanitizer stage would see a use).
// A build started while they are still held up lists the whole tree as one thread does.
TEST(WalkFolder, StopLeavesReadersHeldUpOnAServer)
{
    Tree t;
    DataTree(t);
    const QString root = t.Path("Data");
    HeldFileSystem fs;
    fs.Held = "Docs"; // the first subfolder in walk order
    StopWhileWaitingFor host(fs, "/Docs");
    TBuildOptions options;
    options.ShowDate = options.FolderInfo = true;
    const auto walk = [&](platform::FileSystem& on, bool inFlight, WalkHost& with)
    {
        TResultLines out;
        TFolderWalker walker(out, on);
        walker.UseReadAhead = inFlight;
        walker.Hooks.Prune =
            std::make_shared<const filter::PruneRules>(QString(), Excluding("Temp"), false);
        walker.Hooks.FileError = [](const QString&, int) {};
        return WalkWith(walker, out, root, options, with);
    };
    const QStringList lines = walk(fs, true, host);
    EXPECT_GT(fs.Inside.load(), 0) << "the walk waited for the held request";
    const int timeReads = fs.FolderTimeReads.load();
    RecordingHost again;
    RecordingHost oneHost;
    TestFileSystem plain;
    EXPECT_EQ(walk(fs, true, again), walk(plain, false, oneHost)) << "a build during the hold";
    EXPECT_GT(fs.Inside.load(), 0) << "the first walk's reader is still held";
    fs.LetGo();
    EXPECT_TRUE(fs.Quiet()) << "the reader left behind ended once answered";
    ASSERT_TRUE(host.Stop);
    EXPECT_EQ(timeReads, host.TimeReadsAtStop) << "no look-up after the stop";
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("[" + root + "](")) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].endsWith("?:??:??")) << "the target's date is known";
    EXPECT_EQ(lines[1].left(10), "  |- [Docs") << "the folder reached keeps its heading";
}

// Opens counted by path.
class CountingFileSystem : public TestFileSystem
{
public:
    std::unique_ptr<platform::DirScan> OpenFolder(const QString& path, platform::EntryNeeds needs,
                                                  int* error = nullptr) override
    {
        Opened.append(path);
        return TestFileSystem::OpenFolder(path, needs, error);
    }
    QStringList Opened;
};

// After a stop the walk reads nothing more (each folder after it is a heading alone): on a slow
// mount every further folder read would hold the stopped listing up. The folder that sees the
// stop first was read already; those after it are not opened, and their errors go untold.
TEST(WalkFolder, StopLeavesTheRestUnread)
{
    Tree t;
    DataTree(t);
    t.Folder("Data/Zoo");
    const QString root = t.Path("Data");
    WalkRun run;
    CountingFileSystem fs;
    fs.Unreadable.insert(root + "/Zoo");
    run.Host.StopAfterPumps = 7; // root's 7 entries seen; the flag is set after the last
    QStringList errors;
    TResultLines out;
    TFolderWalker walker(out, fs);
    walker.UseReadAhead = false;
    walker.Hooks.ReadError = [&](const QString& folder, int) { errors.append(folder); };
    EXPECT_EQ(run.Walk(root, &walker, false, &out), Expected("[ROOT]\n"
                                                             "  |- [Docs]\n"
                                                             "  |- [Music]\n"
                                                             "  |- [Zoo]\n"
                                                             "  |- a.txt\n"
                                                             "  *- b.txt",
                                                             root));
    EXPECT_EQ(fs.Opened, QStringList({root, root + "/Docs"}));
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(run.Host.Shown, QStringList({root, root + "/Docs", root + "/Music", root + "/Zoo"}));
}

} // namespace
} // namespace ornivo
