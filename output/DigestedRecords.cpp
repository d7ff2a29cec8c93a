#include "output/DigestedRecords.h"

#include "base/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace ornivo::output
{

namespace
{

// A record copied out of the walk (its texts and facts live only for the hook's call).
struct Held
{
    bool IsFolder;
    QString Folder;
    QString Name;
    RecordFacts Entry;
    std::size_t Depth;
    bool Counted;
    qsizetype SubCount;
    qsizetype FileCount;
    std::uint64_t Total;
    std::uint64_t Device;
    int Error;
    QString LinkTarget;
    QString Path;      // a file to read: its whole path
    bool Read = false; // done reading (Digested tells whether it could be read)
    bool Digested = false;
    platform::ContentDigest Digest{};

    WalkRecord View() const
    {
        return {IsFolder,
                Folder,
                Name,
                Entry,
                Depth,
                Counted,
                SubCount,
                FileCount,
                Total,
                Device,
                Error,
                LinkTarget,
                Digested ? &Digest : nullptr};
    }
};

// At most this many records wait: the walk is held back (not memory) when the readers fall
// behind.
constexpr std::size_t kMostHeld = 4096;

} // namespace

struct DigestedRecords::State
{
    platform::FileSystem& Fs;
    Next Pass;
    std::mutex Lock;
    std::condition_variable Work;              // a file to read, or the end
    std::condition_variable Done;              // a file read
    std::deque<std::unique_ptr<Held>> Waiting; // in the walk's order
    std::deque<Held*> ToRead;
    bool Ending = false;
    std::atomic<bool> Skip{false}; // stopped: read no more files
    TaskGroup Readers;
    int Started = 0; // readers the pool gave; none: the caller reads each file itself

    State(platform::FileSystem& fs, Next&& next)
        : Fs(fs)
        , Pass(std::move(next))
    {
    }

    void ReadFiles()
    {
        std::unique_lock<std::mutex> hold(Lock);
        for (;;)
        {
            Work.wait(hold, [this] { return Ending || !ToRead.empty(); });
            if (ToRead.empty())
                return;
            Held* h = ToRead.front();
            ToRead.pop_front();
            hold.unlock();
            platform::ContentDigest digest{};
            const bool read = ReadOne(h->Path, digest);
            hold.lock();
            h->Digest = digest;
            h->Digested = read;
            h->Read = true;
            Done.notify_all();
        }
    }

    bool ReadOne(const QString& path, platform::ContentDigest& digest)
    {
        return !Skip.load(std::memory_order_relaxed) && Fs.ReadDigest(path, digest, Skip);
    }

    // Passes on the records at the front that are ready; with `all`, waits for each.
    void PassReady(bool all, std::unique_lock<std::mutex>& hold)
    {
        while (!Waiting.empty())
        {
            Held* front = Waiting.front().get();
            if (!front->Read)
            {
                if (!all && Waiting.size() < kMostHeld)
                    return;
                Done.wait(hold, [front] { return front->Read; });
            }
            std::unique_ptr<Held> h = std::move(Waiting.front());
            Waiting.pop_front();
            // Passed on outside the lock: the readers go on meanwhile.
            hold.unlock();
            Pass(h->View());
            hold.lock();
        }
    }
};

DigestedRecords::DigestedRecords(platform::FileSystem& fs, Next next, int readers)
    : m(std::make_unique<State>(fs, std::move(next)))
{
    for (int i = 0; i < std::max(1, readers); ++i)
    {
        if (!m->Readers.TryRun([s = m.get()] { s->ReadFiles(); }))
            break; // no more threads to be had
        ++m->Started;
    }
}

DigestedRecords::~DigestedRecords()
{
    {
        const std::lock_guard<std::mutex> hold(m->Lock);
        m->Ending = true;
        m->Skip = true;
    }
    m->Work.notify_all();
    m->Readers.Wait();
}

void DigestedRecords::Take(const WalkRecord& r)
{
    auto h = std::make_unique<Held>(Held{r.IsFolder,
                                         r.Folder,
                                         r.Name.toString(),
                                         r.Entry,
                                         r.Depth,
                                         r.Counted,
                                         r.SubCount,
                                         r.FileCount,
                                         r.Total,
                                         r.Device,
                                         r.Error,
                                         r.LinkTarget.toString(),
                                         {}});
    // Only regular files have contents to sum: not folders, links or devices.
    const bool read =
        !r.IsFolder && !(r.Entry.Attributes & (platform::kAttrLink | platform::kAttrSystem));
    if (read)
    {
        h->Path = r.Folder;
        if (!h->Path.endsWith(QLatin1Char('/')))
            h->Path += QLatin1Char('/');
        h->Path += h->Name;
    }
    // With no reader to be had, the file is read here, as the walk goes.
    if (read && m->Started == 0)
        h->Digested = m->ReadOne(h->Path, h->Digest);
    h->Read = !read || m->Started == 0;
    std::unique_lock<std::mutex> hold(m->Lock);
    Held* held = h.get();
    m->Waiting.push_back(std::move(h));
    if (!held->Read)
    {
        m->ToRead.push_back(held);
        m->Work.notify_one();
    }
    m->PassReady(false, hold);
}

void DigestedRecords::Finish(bool stopped)
{
    if (stopped)
        m->Skip = true;
    std::unique_lock<std::mutex> hold(m->Lock);
    m->PassReady(true, hold);
}

std::unique_ptr<DigestedRecords>
DigestedRecords::Between(platform::FileSystem& fs, std::function<void(const WalkRecord&)>& hook)
{
    auto digests = std::make_unique<DigestedRecords>(fs, std::move(hook), DefaultReaders());
    hook = [d = digests.get()](const WalkRecord& r) { d->Take(r); };
    return digests;
}

int DigestedRecords::DefaultReaders()
{
    return ThreadPool::Cores();
}

} // namespace ornivo::output
