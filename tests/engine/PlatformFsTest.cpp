// Directory scan attributes, reversible names, display form, and the sort order.
#include "engine/SizeDateText.h"
#include "platform/Collation.h"
#include "platform/FileSystem.h"
#include "platform/FileTimes.h"
#include "tests/support/TreeFixture.h"

#include <QFileInfo>
#include <limits>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <set>

#include <QFile>
#include <climits>
#include <cstring>
#include <map>
#include <random>
#include <unicode/ucol.h>
#include <unicode/uset.h>

namespace ornivo
{
namespace
{

using namespace platform;
using test::Tree;

std::map<QString, DirEntry> ScanAll(const QString& folder, EntryNeeds needs)
{
    std::map<QString, DirEntry> entries;
    auto scan = FileSystem::CreateNative()->OpenFolder(folder, needs);
    EXPECT_NE(scan, nullptr);
    DirEntry e;
    while (scan && scan->Next(e))
        entries[e.Name] = e;
    return entries;
}

TEST(NativeScan, AttributesFromNameAndKind)
{
    Tree t;
    t.Folder("sub");
    t.Folder(".hiddendir");
    t.File("plain.txt", 10);
    t.File(".dotfile", 3);
    ASSERT_EQ(::mkfifo(t.Path("pipe").toUtf8().constData(), 0644), 0);
    ASSERT_EQ(::symlink("..", t.Path("uplink").toUtf8().constData()), 0);
    const auto entries = ScanAll(t.Root(), {});
    const struct
    {
        const char* name;
        std::uint32_t attributes;
    } cases[] = {{".", kAttrDirectory},   {"..", kAttrDirectory},
                 {"sub", kAttrDirectory}, {".hiddendir", kAttrDirectory | kAttrHidden},
                 {"plain.txt", 0},        {".dotfile", kAttrHidden},
                 {"pipe", kAttrSystem},   {"uplink", kAttrLink}};
    ASSERT_EQ(entries.size(), std::size(cases));
    for (const auto& c : cases)
    {
        ASSERT_TRUE(entries.count(c.name)) << c.name;
        EXPECT_EQ(entries.at(c.name).Attributes, c.attributes) << c.name;
        EXPECT_EQ(entries.at(c.name).Size, 0u) << "no size without asking: " << c.name;
    }
}

TEST(NativeScan, SizeTimesAndReadOnlyOnlyWhenAsked)
{
    Tree t;
    const qint64 when = 1615125909; // 2021-03-07 14:05:09 UTC
    t.File("big.bin", 5LL << 30, when);
    t.File("locked.txt", 1);
    ASSERT_EQ(::chmod(t.Path("locked.txt").toUtf8().constData(), 0444), 0);
    ASSERT_EQ(::symlink("big.bin", t.Path("link").toUtf8().constData()), 0);

    const auto plain = ScanAll(t.Root(), {});
    EXPECT_EQ(plain.at("locked.txt").Attributes, 0u);

    const auto full = ScanAll(t.Root(), {true, true, true});
    const DirEntry& big = full.at("big.bin");
    EXPECT_EQ(big.Size, 5ULL << 30);
    EXPECT_EQ(big.LastWriteTime, test::FileTimeUtc(2021, 3, 7, 14, 5, 9));
    EXPECT_EQ(big.LastAccessTime, test::FileTimeUtc(2021, 3, 7, 14, 5, 9));
    EXPECT_NE(big.CreationTime, kUnknownTime);
    EXPECT_EQ(full.at("locked.txt").Attributes, std::uint32_t(kAttrReadOnly));
    EXPECT_EQ(full.at("big.bin").Attributes, 0u);
    EXPECT_EQ(full.at("link").Size, 7u) << "a link is measured itself, never followed";
}

// Times far outside the file-time range must become the unknown time, never a wrapped date.
// A huge folder's remaining names are read at once for their stats to be spread over threads;
// a stop asked for before that read ends it (the scan is then of no use), and without one every
// remaining entry comes out complete, in the order the folder gave them.
TEST(NativeScan, ReadingTheRestOfAFolderStopsWhenCancelled)
{
    Tree t;
    for (int i = 0; i < 3000; ++i)
        t.File(QStringLiteral("f%1").arg(i), i);
    auto fs = FileSystem::CreateNative();
    const EntryNeeds sizes{true, false, false};
    std::atomic<bool> cancelled = true;
    auto stopped = fs->OpenFolder(t.Root(), sizes);
    ASSERT_NE(stopped, nullptr);
    DirEntry e;
    ASSERT_TRUE(stopped->Next(e));
    EXPECT_EQ(stopped->ReadRestDeferred(&cancelled), 0u);

    cancelled = false;
    auto whole = fs->OpenFolder(t.Root(), sizes);
    ASSERT_NE(whole, nullptr);
    ASSERT_TRUE(whole->Next(e));
    std::set<QString> seen{e.Name};
    const std::size_t rest = whole->ReadRestDeferred(&cancelled);
    EXPECT_EQ(rest + 1, 3002u); // and "." and ".."
    whole->StatDeferred(0, rest);
    while (whole->Next(e))
    {
        if (e.Name.startsWith(u'f'))
        {
            EXPECT_EQ(e.Size, e.Name.mid(1).toULongLong()) << e.Name.toStdString();
        }
        seen.insert(e.Name);
    }
    EXPECT_EQ(seen.size(), 3002u);
}

TEST(FileTimeFromUnix, OutOfRangeTimesAreUnknown)
{
    constexpr std::int64_t kEpoch = 11644473600;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const struct
    {
        std::int64_t seconds;
        std::uint32_t nanoseconds;
        FileTime expected;
    } cases[] = {
        {0, 0, FileTime(kEpoch) * 10000000},
        {0, 999999999, FileTime(kEpoch) * 10000000 + 9999999},
        {-kEpoch, 0, 0},
        {-kEpoch - 1, 999999999, kUnknownTime},
        {kMax / 10000000 - kEpoch, 0, FileTime(kMax / 10000000 * 10000000)},
        {kMax / 10000000 - kEpoch, 477580799, FileTime(kMax)},
        {kMax / 10000000 - kEpoch, 477580800, kUnknownTime},
        {kMax / 10000000 - kEpoch + 1, 0, kUnknownTime},
        {std::int64_t(1) << 62, 0, kUnknownTime},
        {kMax, 999999999, kUnknownTime},
        {std::numeric_limits<std::int64_t>::min(), 0, kUnknownTime},
        {0, 1000000000, kUnknownTime},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileTimeFromUnix(c.seconds, c.nanoseconds), c.expected)
            << c.seconds << " s " << c.nanoseconds << " ns";
    EXPECT_EQ(FileTimeText(FileTimeFromUnix(std::int64_t(1) << 62, 0), TextEnv()), "?/?/? ?:??:??");
}

// A folder that may be read but not searched: names come, sizes and times do not. Root may
// search anything, so as root the scan runs in a child that has given up root.
TEST(NativeScan, EntryThatCannotBeStatedHasUnknownSizeAndTimes)
{
    Tree t;
    t.Folder("blind");
    t.File("blind/f.txt", 300, 1615125909);
    ASSERT_EQ(::chmod(t.Root().toUtf8().constData(), 0755), 0);
    ASSERT_EQ(::chmod(t.Path("blind").toUtf8().constData(), 0444), 0);
    const auto check = [&]() -> int
    {
        auto scan = FileSystem::CreateNative()->OpenFolder(t.Path("blind"), {true, true, false});
        if (!scan)
            return 2;
        DirEntry e;
        while (scan->Next(e))
            if (e.Name == "f.txt")
                return e.Size == kUnknownSize && e.LastWriteTime == kUnknownTime
                               && e.CreationTime == kUnknownTime && e.LastAccessTime == kUnknownTime
                               && e.Error == EACCES
                           ? 0
                           : 1;
        return 3;
    };
    if (::geteuid() != 0)
    {
        EXPECT_EQ(check(), 0);
        return;
    }
    // The test's folders must be reachable for the unprivileged child.
    for (QString dir = t.Root(); dir != "/"; dir = QFileInfo(dir).path())
        if ((QFileInfo(dir).permissions() & QFileDevice::ExeOther) == 0)
            GTEST_SKIP() << "not reachable without root: " << dir.toStdString();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(::setgid(65534) == 0 && ::setuid(65534) == 0 ? check() : 4);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: size or time known or no reason, 2: no scan, 3: no entry";
}

// Asked to, a scan makes a link that leads (through any chain) to a folder a folder entry
// with that folder's details, and opens it by name; every other link stays as it was.
TEST(NativeScan, FollowedLinksToFoldersAreFolders)
{
    Tree t;
    const qint64 folderTime = 1615125909;
    const qint64 linkTime = folderTime + 86400;
    t.Folder("real");
    t.File("real/x.txt", 5);
    Tree::SetTimes(t.Path("real").toUtf8(), folderTime);
    t.File("file.txt", 10);
    const struct
    {
        const char* name;
        const char* target;
        bool followedIsFolder;
    } links[] = {{"tofolder", "real", true},    {"chain", "tofolder", true},
                 {".up", "..", true},           {"dangling", "nowhere", false},
                 {"tofile", "file.txt", false}, {"loop1", "loop2", false},
                 {"loop2", "loop1", false}};
    for (const auto& l : links)
    {
        ASSERT_EQ(::symlink(l.target, t.Path(l.name).toUtf8().constData()), 0);
        Tree::SetTimes(t.Path(l.name).toUtf8(), linkTime);
    }
    const FileTime folderWrite = test::FileTimeUtc(2021, 3, 7, 14, 5, 9);
    for (const bool details : {false, true})
    {
        EntryNeeds needs{details, details, false, true};
        const auto followed = ScanAll(t.Root(), needs);
        needs.FollowLinks = false;
        const auto plain = ScanAll(t.Root(), needs);
        for (const auto& l : links)
        {
            SCOPED_TRACE(std::string(l.name) + (details ? " with details" : " names only"));
            const DirEntry& f = followed.at(l.name);
            const DirEntry& p = plain.at(l.name);
            EXPECT_EQ(p.Attributes & ~std::uint32_t(kAttrHidden), std::uint32_t(kAttrLink));
            EXPECT_EQ(f.IsDirectory(), l.followedIsFolder);
            // Followed into a folder it is that folder; any other stays a link.
            EXPECT_EQ((f.Attributes & kAttrLink) != 0, !l.followedIsFolder);
            EXPECT_EQ(f.Attributes & kAttrHidden, p.Attributes & kAttrHidden);
            EXPECT_EQ(f.Error, 0);
            if (!details)
                continue;
            EXPECT_EQ(p.Size, std::strlen(l.target)) << "the link's own size";
            EXPECT_NE(p.LastWriteTime, folderWrite);
            if (!l.followedIsFolder)
            {
                EXPECT_EQ(f.Size, p.Size);
                EXPECT_EQ(f.LastWriteTime, p.LastWriteTime);
            }
        }
        if (details)
        {
            EXPECT_EQ(followed.at("tofolder").LastWriteTime, folderWrite);
        }
    }
    // Opened by name below the open folder only when asked to follow.
    auto fs = FileSystem::CreateNative();
    const EntryNeeds follow{false, false, false, true};
    auto parent = fs->OpenFolder(t.Root(), follow);
    ASSERT_NE(parent, nullptr);
    auto real = fs->OpenFolder(t.Path("real"), {});
    ASSERT_NE(real, nullptr);
    for (const char* name : {"tofolder", "chain"})
    {
        auto byName = fs->OpenSubfolder(*parent, name, t.Path(name), follow);
        ASSERT_NE(byName, nullptr) << name;
        EXPECT_EQ(byName->Id(), real->Id()) << name;
        EXPECT_EQ(fs->OpenSubfolder(*parent, name, t.Path(name), {}), nullptr) << name;
    }
    EXPECT_EQ(fs->OpenSubfolder(*parent, "dangling", t.Path("dangling"), follow), nullptr);
}

TEST(NativeScan, UnopenableFolderGivesNoScan)
{
    Tree t;
    t.File("file");
    auto fs = FileSystem::CreateNative();
    int error = 0;
    EXPECT_EQ(fs->OpenFolder(t.Path("missing"), {}, &error), nullptr);
    EXPECT_EQ(error, ENOENT); // the reason the walk reports
    EXPECT_EQ(fs->OpenFolder(t.Path("file"), {}, &error), nullptr);
    EXPECT_EQ(error, ENOTDIR);
    DirEntry times;
    EXPECT_FALSE(fs->ReadFolderTimes(t.Path("missing"), times));
    EXPECT_TRUE(fs->ReadFolderTimes(t.Root() + "/", times));
}

std::map<QString, DirEntry> Entries(DirScan& scan)
{
    std::map<QString, DirEntry> entries;
    DirEntry e;
    while (scan.Next(e))
        entries[e.Name] = e;
    return entries;
}

TEST(NativeScan, SubfolderByNameMatchesOpenByPath)
{
    Tree t;
    const QByteArray root = EncodePath(t.Root());
    const QByteArray folders[] = {"plain", "caf\xc3\xa9", "bad\xfe\xff", "new\nline", "sp ace"};
    for (const QByteArray& f : folders)
    {
        ASSERT_EQ(::mkdir(root + "/" + f, 0755), 0);
        Tree::RawFile(root + "/" + f + "/x.txt", 5);
    }
    t.File("file.txt");
    ASSERT_EQ(::symlink("plain", t.Path("dirlink").toUtf8().constData()), 0);
    auto fs = FileSystem::CreateNative();
    const EntryNeeds needs{true, true, false};
    auto parent = fs->OpenFolder(t.Root(), needs);
    ASSERT_NE(parent, nullptr);
    for (const QByteArray& f : folders)
    {
        const QString name = DecodeName(f.constData(), std::size_t(f.size()));
        const QString full = t.Root() + "/" + name;
        auto byName = fs->OpenSubfolder(*parent, name, full, needs);
        auto byPath = fs->OpenFolder(full, needs);
        ASSERT_NE(byName, nullptr) << f.constData();
        ASSERT_NE(byPath, nullptr) << f.constData();
        EXPECT_EQ(byName->Id(), byPath->Id()) << f.constData();
        const auto a = Entries(*byName);
        const auto b = Entries(*byPath);
        ASSERT_EQ(a.size(), 3u) << f.constData();
        ASSERT_EQ(b.size(), 3u) << f.constData();
        EXPECT_EQ(a.at("x.txt").Size, 5u);
        EXPECT_EQ(a.at("x.txt").LastWriteTime, b.at("x.txt").LastWriteTime);
    }
    // Neither a file nor a link is opened as a folder, and a missing name gives nothing either.
    for (const char* name : {"file.txt", "dirlink", "missing"})
        EXPECT_EQ(fs->OpenSubfolder(*parent, name, t.Path(name), needs), nullptr) << name;
}

TEST(NativeScan, SubfolderByNameRefusesWhatThePathCannotReach)
{
    // A chain of long names whose last folder's path exceeds what open() takes: looking it up by
    // name would work, but the walk must see the same as a walk by paths.
    Tree t;
    const QByteArray longName(250, 'n');
    std::vector<int> fds{
        ::open(EncodePath(t.Root()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    QString path = t.Root();
    while (EncodePath(path + "/" + longName).size() < PATH_MAX)
    {
        ASSERT_EQ(::mkdirat(fds.back(), longName.constData(), 0755), 0);
        fds.push_back(
            ::openat(fds.back(), longName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(fds.back(), 0);
        path += "/" + QString::fromLatin1(longName);
    }
    ASSERT_EQ(::mkdirat(fds.back(), longName.constData(), 0755), 0);
    auto fs = FileSystem::CreateNative();
    auto parent = fs->OpenFolder(path, {});
    ASSERT_NE(parent, nullptr);
    const QString tooLong = path + "/" + QString::fromLatin1(longName);
    int error = 0;
    EXPECT_EQ(fs->OpenFolder(tooLong, {}, &error), nullptr);
    EXPECT_EQ(error, ENAMETOOLONG);
    error = 0;
    EXPECT_EQ(fs->OpenSubfolder(*parent, QString::fromLatin1(longName), tooLong, {}, &error),
              nullptr);
    EXPECT_EQ(error, ENAMETOOLONG);
    // The Tree cannot remove paths this long: taken down name by name.
    for (std::size_t i = fds.size(); i-- > 0;)
    {
        EXPECT_EQ(::unlinkat(fds[i], longName.constData(), AT_REMOVEDIR), 0);
        ::close(fds[i]);
    }
}

TEST(Names, InvalidBytesRoundTripAndOpenAgain)
{
    const QByteArray raws[] = {
        "plain",        "caf\xc3\xa9",          "bad\xff",          "\xc3",
        "\xed\xb2\x80", "\xf0\x90\x82\x80\xff", "over\xc0\xaflong", "\xf4\x90\x80\x80"};
    QString reused = QStringLiteral("a longer text than any name here, shared once");
    const QString sharer = reused;
    for (const QByteArray& raw : raws)
    {
        const QString name = DecodeName(raw.constData(), std::size_t(raw.size()));
        EXPECT_EQ(EncodePath(name), raw) << raw.toHex().constData();
        // The scan decodes every name into one text: what was there before must not show.
        DecodeNameInto(reused, raw.constData(), std::size_t(raw.size()));
        EXPECT_EQ(reused, name) << raw.toHex().constData();
    }
    EXPECT_EQ(sharer, QStringLiteral("a longer text than any name here, shared once"));
    EXPECT_EQ(DecodeName("caf\xc3\xa9", 5), QString::fromUtf8("café"));

    Tree t;
    const QByteArray folder = EncodePath(t.Root()) + "/d\xfe\xff";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    Tree::RawFile(folder + "/inner.txt");
    const auto entries = ScanAll(t.Root(), {});
    const QString decoded = DecodeName("d\xfe\xff", 3);
    ASSERT_TRUE(entries.count(decoded));
    const auto inner = ScanAll(t.Root() + "/" + decoded, {true, false, false});
    EXPECT_TRUE(inner.count("inner.txt"));
}

TEST(Names, DisplayKeepsOneLinePerName)
{
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {"a b;c\\d:e", "a b;c\\d:e"},
        {QString("new\nline"), QString::fromUtf8("new\u240Aline")},
        {QString("tab\tdel\x7f"), QString::fromUtf8("tab\u2409del\u2421")},
        {DecodeName("bad\xff.txt", 8), QString::fromUtf8("bad\uFFFD.txt")},
        {DecodeName("\xf0\x9f\x98\x80", 4), QString::fromUtf8("\U0001F600")},
        {QString::fromUtf8("日本語"), QString::fromUtf8("日本語")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayName(c.in), c.out) << c.in.toStdString();
}

// The texts in the order the walk lists them (SortedOrder, as the folder scan uses it).
std::vector<QString> Sorted(SortCollator& collator, const std::vector<QString>& texts)
{
    std::vector<QString> sorted;
    for (std::uint32_t i : collator.SortedOrder(texts))
        sorted.push_back(texts[i]);
    return sorted;
}

TEST(Collation, CaseBlindLocaleOrderWithLightHyphens)
{
    SortCollator root(QStringLiteral("C"));
    std::vector<QString> texts = {"b.txt", "ab.txt", "A.txt",  "redo",   "re-do", "Zeta",
                                  "rebus", "reds",   "éclair", "eclair", "ecume", "it's",
                                  "its",   "漢字",   "かな",   "a.txt"};
    texts = Sorted(root, texts);
    auto pos = [&](const char* s)
    { return std::find(texts.begin(), texts.end(), QString::fromUtf8(s)) - texts.begin(); };
    EXPECT_LT(pos("a.txt"), pos("ab.txt")) << "the dot is not ignorable";
    EXPECT_LT(pos("A.txt"), pos("ab.txt"));
    EXPECT_LT(pos("ab.txt"), pos("b.txt"));
    EXPECT_EQ(std::abs(pos("redo") - pos("re-do")), 1) << "re-do sorts next to redo";
    EXPECT_LT(pos("rebus"), pos("re-do"));
    EXPECT_LT(pos("redo"), pos("reds"));
    EXPECT_EQ(std::abs(pos("its") - pos("it's")), 1);
    EXPECT_EQ(pos("eclair") + 1, pos("éclair")) << "accent after the plain letter";
    EXPECT_LT(pos("éclair"), pos("ecume")) << "accents weigh less than letters";
    EXPECT_LT(pos("b.txt"), pos("Zeta"));
    EXPECT_LT(pos("Zeta"), pos("かな"));
    EXPECT_LT(pos("かな"), pos("漢字"));
    EXPECT_EQ(Sorted(root, {"ABC", "abc"}), Sorted(root, {"abc", "ABC"}))
        << "ties are broken, never left to the input order";
    EXPECT_EQ(Sorted(root, {"ABD", "abc"}), (std::vector<QString>{"abc", "ABD"}));
}

TEST(Collation, LocaleRulesApply)
{
    // Swedish sorts ö after z; the root order puts it with o.
    SortCollator sv(QStringLiteral("sv_SE"));
    SortCollator root(QStringLiteral("C"));
    const std::vector<QString> texts = {QString::fromUtf8("ö"), "z"};
    EXPECT_EQ(Sorted(sv, texts), (std::vector<QString>{"z", QString::fromUtf8("ö")}));
    EXPECT_EQ(Sorted(root, texts), texts);
}

// Subfolder lists are whole paths ("-" marks a folder that is not listed) that share their
// parent's path; leaving the shared part out of the keys must never change the order.
TEST(Collation, SharedFolderLeftOutOfKeysKeepsTheOrder)
{
    const QStringList pieces = {"a",
                                "A",
                                "b",
                                "e",
                                QString::fromUtf8("é"),
                                QString::fromUtf8("e\u0301"),
                                "-",
                                "'",
                                QString::fromUtf8("\u2019"),
                                QString::fromUtf8("ß"),
                                "ss",
                                QString::fromUtf8("ü"),
                                QString::fromUtf8("ö"),
                                "z",
                                "1",
                                "10",
                                ".",
                                " ",
                                "_",
                                QString::fromUtf8("日"),
                                QString::fromUtf8("本"),
                                QString::fromUtf8("カ"),
                                QString::fromUtf8("ー"),
                                QString::fromUtf8("ｶ"),
                                QString::fromUtf8("ǆ"),
                                QString::fromUtf8("ch"),
                                "c",
                                "h",
                                "ll"};
    const QStringList parents = {"/data/", "/da-ta/it's/", QString::fromUtf8("/Ärger/日本/"), "/"};
    std::uint32_t seed = 12345;
    auto next = [&](std::uint32_t n)
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    int reordered = 0; // rounds whose sort moved something: the comparison had work to do
    for (const char* locale : {"C", "de_DE", "sv_SE", "ja_JP", "es_ES", "cs_CZ", "tr_TR", "fr_CA"})
    {
        SortCollator fast{QString::fromLatin1(locale)};
        SortCollator whole{QString::fromLatin1(locale)};
        whole.SetSkipSharedFolder(false);
        for (int round = 0; round < 60; ++round)
        {
            const QString parent = parents[int(next(std::uint32_t(parents.size())))];
            // Half the lists share the start of every name too (a cut there would split "ch").
            const QStringList stems = {"c", "e", "a", QString::fromUtf8("カ"), "l"};
            const QString stem =
                next(2) ? stems[int(next(std::uint32_t(stems.size())))] : QString();
            std::vector<QString> texts;
            for (int i = 0, n = 2 + int(next(12)); i < n; ++i)
            {
                QString name = stem;
                for (int k = 0, len = 1 + int(next(6)); k < len; ++k)
                    name += pieces[int(next(std::uint32_t(pieces.size())))];
                texts.push_back((next(4) == 0 ? "-" : "") + parent + name);
            }
            const std::vector<QString> a = Sorted(fast, texts);
            ASSERT_EQ(a, Sorted(whole, texts)) << locale << " round " << round;
            if (a != texts)
                ++reordered;
        }
    }
    EXPECT_GT(reordered, 8 * 60 / 2);

    // Czech "ch" is one letter after "h": names sharing only "c" must not be cut there.
    SortCollator cs(QStringLiteral("cs_CZ"));
    std::vector<QString> czech = {"/d/cha", "/d/cxa", "-/d/ha"};
    EXPECT_EQ(Sorted(cs, czech), (std::vector<QString>{"/d/cxa", "-/d/ha", "/d/cha"}));
}

// Plain ASCII lists are keyed from a table of the collator's weights where its rules allow;
// the order must be the collator's own, for every character and every locale.
TEST(Collation, AsciiTableGivesTheCollatorsOrder)
{
    std::string alphabet;
    for (char c = 0x20; c < 0x7F; ++c)
        alphabet += c;
    alphabet += "\t\x01\x7F"; // ignorable characters: such lists are left to the collator
    std::mt19937 rng(777);
    struct LocaleCase
    {
        const char* name;
        int usable; // 1: the table must be usable, 0: must not be, -1: either
    };
    const LocaleCase locales[] = {{"C", 1},      {"en_US", 1},  {"de_DE", 1},  {"fr_CA", 1},
                                  {"cs_CZ", 0},  {"da_DK", -1}, {"lt_LT", -1}, {"sv_SE", -1},
                                  {"hu_HU", 0},  {"cy_GB", -1}, {"es_ES", -1}, {"ja_JP", -1},
                                  {"tr_TR", -1}, {"et_EE", -1}, {"pl_PL", -1}, {"nb_NO", -1}};
    int tabled = 0;
    for (const LocaleCase& l : locales)
    {
        SortCollator table{QString::fromLatin1(l.name)};
        SortCollator icu{QString::fromLatin1(l.name)};
        icu.SetAsciiTable(false);
        if (l.usable >= 0)
        {
            EXPECT_EQ(table.AsciiTableUsable(), l.usable == 1) << l.name;
        }
        if (!table.AsciiTableUsable())
            continue;
        ++tabled;
        // Every pair of characters, each alone and behind a shared start, then random names
        // mixing case, digits, punctuation, hyphens and apostrophes.
        std::vector<QString> pairs;
        for (char a : alphabet.substr(0, 95))
            for (char b : std::string("aA0 -'.z_~"))
                pairs.push_back(QString::fromLatin1(std::string{a, b}));
        ASSERT_EQ(Sorted(table, pairs), Sorted(icu, pairs)) << l.name;
        for (int round = 0; round < 400; ++round)
        {
            const std::string pool = round % 2 ? alphabet : std::string("aAbB-'_.0 9zZ");
            const QString parent = round % 3 == 0 ? QStringLiteral("/p-q/it's/") : QString();
            std::vector<QString> texts;
            for (int i = 0, n = 2 + int(rng() % 30); i < n; ++i)
            {
                std::string name;
                for (int k = 0, len = int(rng() % 9); k < len; ++k)
                    name += pool[rng() % pool.size()];
                texts.push_back(parent + QString::fromLatin1(name));
            }
            ASSERT_EQ(Sorted(table, texts), Sorted(icu, texts)) << l.name << " round " << round;
        }
    }
    EXPECT_GE(tabled, 4);
}

// Long lists are sorted in halves on two threads and merged: the order (positions included,
// for texts that compare equal or are the same) must be the one-thread sort's, with and
// without the ASCII table.
TEST(Collation, TwoThreadSortGivesTheSameOrder)
{
    std::mt19937 rng(4242);
    const QString pieces[] = {"a", "B", "-", "'", "\u00e9", "\u4e2d", "1", "10", ".", " ", "Z"};
    for (const char* locale : {"C", "de_DE", "fr_CA"})
    {
        SortCollator whole{QString::fromLatin1(locale)};
        SortCollator halves{QString::fromLatin1(locale)};
        halves.SetParallelSortAt(2);
        for (int round = 0; round < 120; ++round)
        {
            const bool ascii = round % 2 == 0;
            whole.SetAsciiTable(round % 4 != 1);
            halves.SetAsciiTable(round % 4 != 1);
            std::vector<QString> texts;
            for (int i = 0, n = 2 + int(rng() % 200); i < n; ++i)
            {
                QString name = QStringLiteral("/p/");
                for (int k = 0, len = int(rng() % 5); k < len; ++k)
                    name += pieces[rng() % (ascii ? 4 : 11)];
                texts.push_back(name); // short names from few pieces: many repeats
            }
            ASSERT_EQ(halves.SortedOrder(texts), whole.SortedOrder(texts))
                << locale << " round " << round;
        }
    }
}

// Short lists the table cannot key are sorted by asking the collator to compare texts; the
// order (positions of equal texts included) must be the keys' own, in locales with
// contractions, expansions, backward accents and other scripts alike.
TEST(Collation, ComparingTextsGivesTheKeysOrder)
{
    std::mt19937 rng(9090);
    const QString pieces[] = {"a",       "B",      "-",      "'",  "\u00e9", "e\u0301", "\u4e2d",
                              "\u97f3",  "\u30ab", "\u30fc", "1",  "10",     ".",       " ",
                              "Z",       "ch",     "c",      "h",  "\u00df", "ss",      "\u00c5",
                              "aa",      "\u00f6", "o",      "ll", "\u0131", "I",       "\u00f1",
                              "n\u0303", "\uac00", "\u1100"};
    const std::size_t count = sizeof pieces / sizeof pieces[0];
    int reordered = 0;
    for (const char* locale :
         {"C", "en_US", "de_DE", "fr_CA", "cs_CZ", "da_DK", "es_ES", "ja_JP", "ko_KR", "tr_TR"})
    {
        SortCollator compared{QString::fromLatin1(locale)};
        SortCollator keyed{QString::fromLatin1(locale)};
        compared.SetAsciiTable(false);
        keyed.SetAsciiTable(false);
        compared.SetCompareUpTo(1000);
        keyed.SetCompareUpTo(0);
        for (int round = 0; round < 150; ++round)
        {
            const QString parent = round % 3 == 0 ? QStringLiteral("/p-q/it's/") : QString();
            std::vector<QString> texts;
            for (int i = 0, n = 2 + int(rng() % 40); i < n; ++i)
            {
                QString name = parent;
                for (int k = 0, len = int(rng() % 6); k < len; ++k)
                    name += pieces[rng() % (round % 2 ? count : 6)];
                texts.push_back(name); // few pieces: repeats and equal texts are common
            }
            const std::vector<std::uint32_t> order = keyed.SortedOrder(texts);
            ASSERT_EQ(compared.SortedOrder(texts), order) << locale << " round " << round;
            if (!std::is_sorted(order.begin(), order.end()))
                ++reordered;
        }
    }
    EXPECT_GT(reordered, 10 * 150 / 2) << "the sorts had work to do";
}

// The table relies on the root rules having no contraction or expansion made only of ASCII
// characters (a locale's own rules are checked at every start); the whole root set is too
// slow to ask at every start, so it is checked here.
TEST(Collation, RootRulesHaveNoAsciiContractionOrExpansion)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator* root = ucol_open("root", &status);
    USet* contractions = uset_openEmpty();
    USet* expansions = uset_openEmpty();
    ucol_getContractionsAndExpansions(root, contractions, expansions, true, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_GT(uset_getItemCount(contractions), 100) << "the root set was read";
    for (const USet* set : {contractions, expansions})
        for (int32_t i = 0, n = uset_getItemCount(set); i < n; ++i)
        {
            UChar32 start = 0;
            UChar32 end = 0;
            UChar text[256];
            UErrorCode itemStatus = U_ZERO_ERROR;
            const int32_t length = uset_getItem(set, i, &start, &end, text, 256, &itemStatus);
            ASSERT_TRUE(U_SUCCESS(itemStatus));
            if (length == 0)
                EXPECT_GE(start, 0x80);
            else
                EXPECT_FALSE(std::all_of(text, text + length, [](UChar c) { return c < 0x80; }))
                    << QString(reinterpret_cast<const QChar*>(text), length).toStdString();
        }
    uset_close(contractions);
    uset_close(expansions);
    ucol_close(root);
}

} // namespace
} // namespace ornivo
