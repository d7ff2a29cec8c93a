#pragma once
// One folder's entries, classified, turned into line texts and sorted, ready for the walk's
// layout; and a read-ahead thread that makes these in walk order while the walk lays out
// earlier folders. Internal to the walk: nothing here calls the WalkHost.
#include "base/ThreadPool.h"
#include "engine/BuildOptions.h"
#include "engine/SizeDateText.h"
#include "engine/WalkRecord.h"
#include "engine/filter/PruneRules.h"
#include "platform/FileSystem.h"

#include <QString>
#include <QStringView>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace ornivo
{

namespace platform
{
class SortCollator;
}
struct WalkHooks;

// Runs a folder's stat work on the calling thread and on up to `helpers` other workers at
// once; returns once every run has ended. Without one, the work goes to pool threads.
class StatSpreader
{
public:
    virtual ~StatSpreader() = default;
    virtual void Spread(const std::function<void()>& work, std::size_t helpers) = 0;
};

// What stays the same for every folder of one build.
struct ScanContext
{
    const TBuildOptions& o;
    const TextEnv& env;
    platform::EntryNeeds needs;
    platform::FileSystem& fs;
    // Set when the scan's result will not be used: a long folder is cut short.
    const std::atomic<bool>* cancelled = nullptr;
    const WalkHooks* hooks = nullptr;
    // Past this many entries of one folder, the stats of the rest are spread over threads; a
    // folder of this many listed files has its line texts made in a buffer of their own.
    std::size_t splitStatsAt = kSplitStatsAt;
    static constexpr std::size_t kSplitStatsAt = 4096;
    // Threads a large folder's stats are spread over besides the one reading it: the cores on a
    // local disk, the requests kept in flight where each request waits.
    std::size_t statHelpers = 0;
    // Where every request waits: the helpers are the read-ahead's own idle readers, so a stat
    // costs no hand-over to a pool thread (and no thread of its own).
    StatSpreader* spreader = nullptr;
    // The walk is woken as soon as its next folder is ready: where every request waits, the
    // walk is seldom behind the readers, and a batch would only hold it up.
    bool eagerWake = false;

    // Whether a folder `depth` levels below the target may be listed, and whether it is read.
    bool DepthListed(std::size_t depth) const;
    bool DepthWalked(std::size_t depth) const
    {
        return o.FolderInfo || SizesTotalled() || DepthListed(depth);
    }
    // Whether every file's size goes into its folder's total (shown, or ordering folders).
    bool SizesTotalled() const;
};

struct FolderScan
{
    // What each delivered entry became, so a stop in the middle can keep just the entries seen.
    enum Kind : std::uint8_t
    {
        kDots,
        kSub,
        kListedFile,
        kOtherFile
    };
    struct Span
    {
        std::uint32_t Begin;
        std::uint32_t Length;
    };
    struct Sub
    {
        bool Listed;
        bool Web; // total stays out of the parent's sums
        // The subfolder's own details as this scan read them (times unknown when they could
        // not be): saves a look-up per folder for its heading and its record.
        RecordFacts Own;
    };

    bool Pushed = false; // opened, and not already on the current path
    // The folder's pruning rules (with WalkHooks::Prune, once opened), handed to its subfolders.
    filter::PruneRules::FolderRef Rules;
    // Read ahead as a folder another scan had claimed (links followed): its subfolders were
    // not read ahead, so the walk reads on its own if it is to enter this one.
    bool Repeat = false;
    int Error = 0; // why the folder could not be opened or read to its end
    platform::FolderId Id;
    std::vector<Kind> Kinds;
    std::vector<std::uint64_t> Sizes; // one per non-folder entry, only with FolderInfo
    // All texts of the folder in one buffer: one allocation per folder instead of per entry,
    // and the walk's thread frees no memory the reading thread is allocating from.
    std::u16string Text;
    std::vector<Span> Subs; // "path/name", or "-path/name" when not listed
    std::vector<Sub> SubInfo;
    std::vector<Span> Files; // wanted files' line texts (name, size, date)
    struct FileFacts
    {
        Span Name; // as shown
        std::uint64_t Size;
        platform::FileTime Time; // the chosen one of the three
    };
    std::vector<FileFacts> Pending; // wanted files whose texts FinishFiles has yet to make
    // Per wanted file, only for WalkHooks::Record: its name (in RecordNames, which outlives the
    // line texts a large folder lets go) and its facts.
    struct RecordEntry
    {
        Span Name;
        RecordFacts Facts;
    };
    std::vector<RecordEntry> Records;
    std::u16string RecordNames;
    struct EntryError
    {
        std::uint32_t At; // the entry's index in Kinds
        int Error;
        QString Name;
    };
    std::vector<EntryError> FileErrors; // only for WalkHooks::FileError
    std::vector<std::uint32_t> SubOrder;
    std::vector<std::uint32_t> FileOrder;
    bool FactOrdered = false; // the orders weigh sizes, dates or extensions, not names alone
    qsizetype SubCount = 0;   // counted only with FolderInfo
    qsizetype FileCount = 0;  // counted only with FolderInfo
    ByteTotal OwnTotal = 0;   // sizes known; unknown ones count nothing

    // The path of the i-th subfolder in walk order and whether it is listed.
    QString SubPath(std::uint32_t k) const
    {
        return View(Subs[k]).mid(SubInfo[k].Listed ? 0 : 1).toString();
    }
    QStringView View(Span s) const
    {
        return QStringView(Text.data() + s.Begin, qsizetype(s.Length));
    }
    QStringView RecordName(std::size_t k) const
    {
        const Span n = Records[k].Name;
        return QStringView(RecordNames.data() + n.Begin, qsizetype(n.Length));
    }
    // Keeps only the first `seen` entries' effects (the walk stopped there) and sorts again;
    // `counted` is FolderInfo (sizes and counts kept).
    void KeepFirst(std::size_t seen, bool counted, platform::SortCollator& collator);
    // Makes the line texts of the Pending files and sorts them (a reader does this ahead: the
    // walk's thread also serves the host for every entry, the window's message pump included).
    // A folder of at least c.splitStatsAt such files is large: its names are let go once made.
    void FinishFiles(const ScanContext& c, platform::SortCollator& collator);
    // Empty again, keeping the buffers' memory.
    void Clear();
};

// Reads and prepares one folder. A folder that cannot be opened, or whose identity is already
// on openPath (a bind-mount or followed-link loop), or that is on another device than the
// folders on openPath when WalkHooks::OneFileSystem is set, gives an empty scan with Pushed
// false. `above`: the pruning rules of the folder's parent (null for the target folder).
FolderScan ScanFolder(const ScanContext& c, const QString& folder, bool Listed,
                      const std::vector<platform::FolderId>& openPath,
                      const filter::PruneRules::Folder* above, platform::SortCollator& collator,
                      bool finishFiles = true);
// The same into `s`, whose buffers are cleared and reused, for a folder the caller has opened
// (scan null: it could not be, for the reason openError); the caller keeps the scan, so its
// subfolders can be opened relative to it.
void ScanOpenedFolderInto(FolderScan& s, const ScanContext& c, platform::DirScan* scan,
                          int openError, const QString& folder, bool Listed,
                          const std::vector<platform::FolderId>& openPath,
                          const filter::PruneRules::Folder* above, platform::SortCollator& collator,
                          bool finishFiles);

// Scans a tree ahead of the walk on one or more threads and hands the scans over in exactly
// the walk's order (pre-order, subfolders in sorted order). Each reader takes the pending
// folder that comes first in that order, so the one the walk waits for is never behind others.
// The walk takes one scan per folder it enters and gives the scan back when done with it, so
// its buffers are reused by the readers (memory stays on the thread that allocated it). After
// a stop cuts a folder short the orders part: the walk must Cancel and scan for itself.
// The readers run on copies of the options, text settings and hooks (the pruning rules shared)
// and hold the read-ahead alive while they run, so a walk may Abandon them.
class ReadAhead : public std::enable_shared_from_this<ReadAhead>, private StatSpreader
{
public:
    static std::shared_ptr<ReadAhead> Start(const ScanContext& c, const QString& root, bool Listed,
                                            int threads);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    enum class Taken
    {
        kScan,    // the next folder's scan is in `scan`
        kRanOut,  // no reader runs: the walk scans for itself
        kStopped, // stopWaiting said so while the folder was not ready
    };
    // The next folder's scan, in walk order. While it is not ready, stopWaiting is called every
    // few hundredths of a second (the host's progress, messages and stop).
    Taken Take(FolderScan& scan, const std::function<bool()>& stopWaiting);
    // A taken scan the walk is done with: its buffers go back to the readers.
    void GiveBack(FolderScan&& scan);
    // Ends every reader thread (each stops within a bounded number of entries) and waits.
    void Cancel();
    // Tells every reader to end and does not wait: one held up in a request (a slow mount) ends
    // when it is answered, and the last to end frees the read-ahead. Only on a Lasting file
    // system: the readers still use it.
    void Abandon();

private:
    ReadAhead(const ScanContext& c, const QString& root, bool Listed);
    void StartReaders(int threads);
    struct Node;
    struct Earlier
    {
        bool operator()(const Node* a, const Node* b) const;
    };

    void Run(int reader);
    // With ScanContext::eagerWake: the stats of a folder go to readers with nothing else to do.
    void Spread(const std::function<void()>& work, std::size_t helpers) override;
    struct StatJob;
    bool HelpWithStats(std::unique_lock<std::mutex>& lock);
    void ScanNode(Node& n, int reader, platform::SortCollator& collator, FolderScan& scan);
    bool HasRoom() const;
    void WakeReaders(std::size_t folders);
    void WakeWalkerIfDue();
    void Advance(Node* taken, std::vector<std::unique_ptr<Node>>& done);

    // What the readers work with, theirs for as long as they run.
    TBuildOptions m_options;
    TextEnv m_env;
    std::unique_ptr<WalkHooks> m_hooks;
    ScanContext m_context;
    std::unique_ptr<Node> m_root;
    std::mutex m_mutex;
    std::condition_variable m_readers; // work or room appeared, or a cancel
    std::condition_variable m_walker;  // the wanted scan is ready, or the readers ended
    std::set<Node*, Earlier> m_pending;
    Node* m_next = nullptr; // the folder the walk takes next (null: the walk is through)
    std::size_t m_aheadEntries = 0;
    std::size_t m_aheadFolders = 0;
    std::vector<FolderScan> m_spare;
    std::vector<StatJob*> m_statJobs;     // folders whose stats want more helpers
    std::condition_variable m_statsEnded; // a helper ended its part of a folder's stats
    // Nodes the walk is through with, per reader that made them: freed by that reader, so the
    // walk's thread never waits for a reader's allocator lock.
    std::vector<std::vector<std::unique_ptr<Node>>> m_passed;
    std::atomic<std::size_t> m_heldFolders = 0; // open folders kept for their subfolders
    std::atomic<bool> m_cancelled = false;
    int m_running = 0;  // readers not yet ended
    int m_scanning = 0; // folders a reader is scanning now
    int m_readersWaiting = 0;
    bool m_walkerWaiting = false;
    // With links followed, each folder's identity once: the first reader to scan a folder
    // claims it; a later scan of the same folder makes no children (see Take's caller).
    std::mutex m_claimMutex;
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_claimed;
};

} // namespace ornivo
