// Records held for their files' digests leave in the walk's order, each with its own file's
// digest, however the readers' times fall; a stop lets them go without reading the rest.
#include "output/DigestedRecords.h"

#include "base/ThreadPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace ornivo::output
{
namespace
{

// Digests made from the path, read at random speeds; "slow" files wait until stopped.
class SlowDigests final : public platform::FileSystem
{
public:
    std::unique_ptr<platform::DirScan> OpenFolder(const QString&, platform::EntryNeeds,
                                                  int*) override
    {
        return nullptr;
    }
    bool ReadFolderTimes(const QString&, platform::DirEntry&) override { return false; }
    bool ReadDigest(const QString& path, platform::ContentDigest& digest,
                    const std::atomic<bool>& stop) override
    {
        int wait;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            ++Reads;
            wait = int(m_rng() % 300);
        }
        if (path.contains(QLatin1String("slow")))
        {
            while (!stop.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
        digest = Of(path);
        return true;
    }
    static platform::ContentDigest Of(const QString& path)
    {
        platform::ContentDigest d{};
        const QByteArray bytes = path.toUtf8();
        for (qsizetype i = 0; i < bytes.size(); ++i)
            d[std::size_t(i) % d.size()] ^= std::uint8_t(bytes[i]);
        return d;
    }
    int Reads = 0;

private:
    std::mutex m_lock;
    std::mt19937 m_rng{7};
};

struct Seen
{
    QString Path;
    bool HasDigest;
    platform::ContentDigest Digest;
};

TEST(DigestedRecords, LeaveInOrderWithTheirOwnDigests)
{
    SlowDigests fs;
    std::vector<Seen> seen;
    const QString folder = QStringLiteral("/r/d");
    {
        DigestedRecords digests(
            fs,
            [&seen](const WalkRecord& r)
            {
                seen.push_back({r.Folder + '/' + r.Name.toString(), r.Digest != nullptr,
                                r.Digest ? *r.Digest : platform::ContentDigest{}});
            },
            3);
        // More than are ever held at once, and among them entries that are not read.
        for (int i = 0; i < 10000; ++i)
        {
            const QString name = QStringLiteral("f%1").arg(i);
            RecordFacts facts;
            if (i % 10 == 3)
                facts.Attributes = platform::kAttrLink;
            if (i % 10 == 7)
                facts.Attributes = platform::kAttrSystem;
            const bool folderRecord = i % 10 == 9;
            if (folderRecord)
                facts.Attributes = platform::kAttrDirectory;
            digests.Take({folderRecord, folder, name, facts, 1, false, 0, 0, 0, 1, 0});
        }
        digests.Finish(false);
        EXPECT_EQ(seen.size(), 10000u);
    }
    ASSERT_EQ(seen.size(), 10000u);
    EXPECT_EQ(fs.Reads, 7000);
    for (int i = 0; i < 10000; ++i)
    {
        SCOPED_TRACE(i);
        const QString path = QStringLiteral("/r/d/f%1").arg(i);
        ASSERT_EQ(seen[std::size_t(i)].Path, path);
        const bool read = i % 10 != 3 && i % 10 != 7 && i % 10 != 9;
        ASSERT_EQ(seen[std::size_t(i)].HasDigest, read);
        if (read)
        {
            ASSERT_EQ(seen[std::size_t(i)].Digest, SlowDigests::Of(path));
        }
    }
}

TEST(DigestedRecords, AStopLetsTheRestGoUnread)
{
    SlowDigests fs;
    std::vector<QString> seen;
    std::vector<bool> digested;
    DigestedRecords digests(
        fs,
        [&](const WalkRecord& r)
        {
            seen.push_back(r.Name.toString());
            digested.push_back(r.Digest != nullptr);
        },
        2);
    const RecordFacts facts;
    const QString folder = QStringLiteral("/r");
    for (const char* name : {"a", "slow1", "b", "slow2", "c"})
        digests.Take({false, folder, QString::fromLatin1(name), facts, 1, false, 0, 0, 0, 1, 0});
    // Both readers are held by the slow files: the records behind them wait, and the stop
    // ends the wait (this would hang without it) and leaves the last file unread.
    EXPECT_LE(seen.size(), 1u);
    digests.Finish(true);
    EXPECT_EQ(seen, (std::vector<QString>{"a", "slow1", "b", "slow2", "c"}));
    EXPECT_EQ(digested, (std::vector<bool>{digested[0], false, digested[2], false, false}));
}

// Every thread of the pool busy (a walk's readers on a slow mount take many): no reader can be
// had, and the files are read on the caller's thread instead of never.
TEST(DigestedRecords, WithoutAThreadTheCallerReads)
{
    ThreadPool& pool = ThreadPool::Shared();
    const int cap = pool.Cap();
    pool.SetCap(2);
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    TaskGroup busy;
    while (busy.TryRun(
        [&]
        {
            std::unique_lock<std::mutex> hold(lock);
            released.wait(hold, [&] { return release; });
        }))
    {
    }
    SlowDigests fs;
    std::vector<Seen> seen;
    {
        DigestedRecords digests(
            fs,
            [&seen](const WalkRecord& r)
            {
                seen.push_back({r.Name.toString(), r.Digest != nullptr,
                                r.Digest ? *r.Digest : platform::ContentDigest{}});
            },
            2);
        const RecordFacts facts;
        for (const char* name : {"a", "b", "c"})
            digests.Take({false, "/r", QString::fromLatin1(name), facts, 1, false, 0, 0, 0, 1, 0});
        digests.Finish(false);
    }
    {
        const std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    released.notify_all();
    busy.Wait();
    pool.SetCap(cap);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(fs.Reads, 3);
    for (const Seen& s : seen)
    {
        ASSERT_TRUE(s.HasDigest) << s.Path.toStdString();
        EXPECT_EQ(s.Digest, SlowDigests::Of("/r/" + s.Path)) << s.Path.toStdString();
    }
}

} // namespace
} // namespace ornivo::output
