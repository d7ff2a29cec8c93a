// Random trees changed by a script that keeps its own list of what it did; the comparison of
// the records before and after must tell exactly that list, in path order.
#include "output/RecordCompare.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>

namespace ornivo::output
{
namespace
{

constexpr time_t kOld = 1577836800; // 2020-01-01: the tree's files, older than any new one

void Put(const QString& path, int size, time_t mtime = kOld)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(QByteArray(size, 'x'));
    f.close();
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

struct Expected
{
    QString Key; // the path the comparison orders it by
    int Order;   // added, removed, modified, moved: as Difference::Kind
    QString Line;
};

// One line each, for a readable failure.
std::string Lines(const std::vector<Difference>& diffs)
{
    QString out;
    for (const Difference& d : diffs)
        out += DifferenceLine(d) + '\n';
    return out.toStdString();
}

// Folders d0..d5, each with files f0..f5 and a subfolder s holding g0..g2; names with a space,
// a quote and a line break besides.
void MakeTree(const QString& root, std::mt19937& rng)
{
    for (int d = 0; d < 6; ++d)
    {
        const QString dir = QStringLiteral("%1/d%2").arg(root).arg(d);
        ASSERT_TRUE(QDir().mkpath(dir + "/s"));
        for (int f = 0; f < 6; ++f)
            Put(QStringLiteral("%1/f%2 \"q\"").arg(dir).arg(f), int(rng() % 50));
        for (int g = 0; g < 3; ++g)
            Put(QStringLiteral("%1/s/g%2\nx").arg(dir).arg(g), int(rng() % 50) + 1);
    }
}

TEST(RecordCompare, ToldChangesAreExactlyTheChangesMade)
{
    for (unsigned seed = 1; seed <= 12; ++seed)
    {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/t";
        MakeTree(root, rng);
        RecordSet before, after;
        QString error;
        ASSERT_TRUE(RecordsOfFolder(root, &before, &error)) << error.toStdString();

        // Each folder gets one kind of change, chosen at random; each file at most one.
        std::vector<Expected> expected;
        const auto file = [](int d, int f)
        { return QStringLiteral("d%1/f%2 \"q\"").arg(d).arg(f); };
        const auto shown = [](const QString& p) { return QString(p).replace('\n', QChar(0x240A)); };
        std::vector<int> kinds{0, 1, 2, 3, 4, 5};
        std::shuffle(kinds.begin(), kinds.end(), rng);
        for (int d = 0; d < 6; ++d)
        {
            const QString dir = QStringLiteral("%1/d%2/").arg(root).arg(d);
            const QString rel = QStringLiteral("d%1").arg(d);
            switch (kinds[std::size_t(d)])
            {
            case 0: // add a file, remove a file
                Put(dir + "new", 3, kOld + 1000);
                expected.push_back({rel + "/new", 0, "added " + rel + "/new"});
                ASSERT_TRUE(QFile::remove(root + "/" + file(d, 1)));
                expected.push_back({file(d, 1), 1, "removed " + file(d, 1)});
                break;
            case 1: // a size, a modified time
                Put(root + "/" + file(d, 2), 60);
                expected.push_back({file(d, 2), 2, "modified " + file(d, 2)});
                Put(root + "/" + file(d, 3), int(QFileInfo(root + "/" + file(d, 3)).size()),
                    kOld + 86400);
                expected.push_back({file(d, 3), 2, "modified " + file(d, 3)});
                break;
            case 2: // renamed in its folder
                ASSERT_TRUE(QFile::rename(root + "/" + file(d, 4), dir + "renamed"));
                expected.push_back(
                    {file(d, 4), 3, "moved " + file(d, 4) + " -> " + rel + "/renamed"});
                break;
            case 3: // moved into another folder (whose own changes leave it standing)
            {
                const QString to = QStringLiteral("d%1/moved-from-%2").arg((d + 1) % 6).arg(d);
                ASSERT_TRUE(QFile::rename(root + "/" + file(d, 5), root + "/" + to));
                expected.push_back({file(d, 5), 3, "moved " + file(d, 5) + " -> " + shown(to)});
                break;
            }
            case 4: // a folder replaced by a file
                ASSERT_TRUE(QDir(dir + "s").removeRecursively());
                Put(dir + "s", 7, kOld + 5);
                expected.push_back({rel + "/s", 1, "removed " + rel + "/s/ (0 folders, 3 files)"});
                expected.push_back({rel + "/s", 0, "added " + rel + "/s"});
                break;
            case 5: // a folder added whole, the access times moved (they never count)
                ASSERT_TRUE(QDir().mkpath(dir + "fresh/deeper"));
                Put(dir + "fresh/deeper/x", 1, kOld + 7);
                Put(dir + "fresh/y", 1, kOld + 7);
                expected.push_back(
                    {rel + "/fresh", 0, "added " + rel + "/fresh/ (1 folders, 2 files)"});
                for (int f = 0; f < 6; ++f)
                    if (QFile::exists(root + "/" + file(d, f)))
                    {
                        const struct timespec times[2] = {{kOld + 999, 0}, {0, UTIME_OMIT}};
                        ::utimensat(AT_FDCWD,
                                    QFile::encodeName(root + "/" + file(d, f)).constData(), times,
                                    0);
                    }
                break;
            }
        }
        ASSERT_TRUE(RecordsOfFolder(root, &after, &error)) << error.toStdString();
        std::sort(expected.begin(), expected.end(),
                  [](const Expected& a, const Expected& b)
                  { return a.Key != b.Key ? a.Key < b.Key : a.Order < b.Order; });
        QString want;
        for (const Expected& e : expected)
            want += e.Line + '\n';
        EXPECT_EQ(Lines(CompareRecords(before, after)), want.toStdString());
        EXPECT_TRUE(CompareRecords(after, after).empty());
    }
}

// Inodes given again to new files: a removed file and an added one are not a move unless the
// size and the modified time came along.
TEST(RecordCompare, AReusedInodeIsNoMove)
{
    RecordSet before, after;
    const auto rec =
        [](const char* path, std::uint64_t size, platform::FileTime m, std::uint64_t inode)
    {
        ReadRecord r;
        r.Path = QString::fromLatin1(path);
        r.Size = size;
        r.Modified = m;
        r.Inode = inode;
        r.Device = 1;
        return r;
    };
    before.Records = {rec("old", 5, 100, 42), rec("kept", 1, 1, 7)};
    after.Records = {rec("new", 5, 200, 42), rec("kept2", 1, 1, 7)};
    EXPECT_EQ(Lines(CompareRecords(before, after)),
              "moved kept -> kept2\nadded new\nremoved old\n");
}

// The old side is kept by folder and name: folders known only from the paths below them
// are no records of their own (nothing to tell of them), a record may come after those below
// it, and each side refuses a path recorded twice.
TEST(RecordCompare, SidesAreKeptByFolderAndName)
{
    const auto rec = [](const char* path, bool folder = false, std::uint64_t size = 1)
    {
        ReadRecord r;
        r.Path = QString::fromUtf8(path);
        r.IsFolder = folder;
        r.Size = size;
        r.Modified = 10;
        return r;
    };
    struct Case
    {
        const char* what;
        std::vector<ReadRecord> before, after;
        const char* lines;
    };
    const Case cases[] = {
        {"folders implied, then recorded",
         {rec("a/b/f"), rec("a/b/g"), rec("a", true), rec("c/d")},
         {rec("a", true), rec("a/b/g", false, 2), rec("a/b/f"), rec("c/d"), rec("c/e")},
         "modified a/b/g\nadded c/e\n"},
        {"a file became a folder",
         {rec("", true), rec("x"), rec("y/z")},
         {rec("", true), rec("x", true), rec("x/in"), rec("y/z")},
         "added x/ (0 folders, 1 files)\nremoved x\n"},
        {"names alike in other folders",
         {rec("p/n"), rec("q/n", false, 5)},
         {rec("q/n", false, 5), rec("p/n")},
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Comparison comparison;
        const RecordSink old = comparison.OldSink(), now = comparison.NewSink();
        for (ReadRecord r : c.before)
            ASSERT_EQ(old.Take(std::move(r)), QString());
        for (ReadRecord r : c.after)
            ASSERT_EQ(now.Take(std::move(r)), QString());
        EXPECT_EQ(Lines(comparison.Finish()), c.lines);
    }

    Comparison twice;
    const RecordSink old = twice.OldSink(), now = twice.NewSink();
    EXPECT_EQ(old.Take(rec("a/f")), QString());
    EXPECT_EQ(old.Take(rec("a", true)), QString());
    EXPECT_EQ(old.Take(rec("a", true)), QStringLiteral("a second record of one path"));
    EXPECT_EQ(old.Take(rec("a/f")), QStringLiteral("a second record of one path"));
    EXPECT_EQ(now.Take(rec("a/f")), QString());
    EXPECT_EQ(now.Take(rec("a/f")), QStringLiteral("a second record of one path"));
    EXPECT_EQ(now.Take(rec("new")), QString());
    EXPECT_EQ(now.Take(rec("new")), QStringLiteral("a second record of one path"));
}

} // namespace
} // namespace ornivo::output
