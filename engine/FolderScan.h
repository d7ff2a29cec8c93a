#pragma once
// One folder's entries, classified, turned into line texts and sorted, ready for the walk's
// layout; and a read-ahead thread that makes these in walk order while the walk lays out
// earlier folders. Internal to the walk: nothing here calls the WalkHost.
#include "engine/BuildOptions.h"
#include "engine/SizeDateText.h"
#include "platform/FileSystem.h"

#include <QString>
#include <QStringView>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ornivo
{

namespace platform
{
class SortCollator;
}

// What stays the same for every folder of one build.
struct ScanContext
{
    const TBuildOptions& o;
    const TextEnv& env;
    platform::EntryNeeds needs;
    platform::FileSystem& fs;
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
        bool Web;                   // total stays out of the parent's sums
        platform::FileTime Created; // from this scan: saves a lookup per folder
    };

    bool Pushed = false; // opened, and not already on the current path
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
    std::vector<std::uint32_t> SubOrder;
    std::vector<std::uint32_t> FileOrder;
    qsizetype SubCount = 0;  // counted only with FolderInfo
    qsizetype FileCount = 0; // counted only with FolderInfo
    ByteTotal OwnTotal = 0;  // sizes known; unknown ones count nothing

    // The path of the i-th subfolder in walk order and whether it is listed.
    QString SubPath(std::uint32_t k) const
    {
        return View(Subs[k]).mid(SubInfo[k].Listed ? 0 : 1).toString();
    }
    QStringView View(Span s) const
    {
        return QStringView(Text.data() + s.Begin, qsizetype(s.Length));
    }
    // Keeps only the first `seen` entries' effects (the walk stopped there) and sorts again;
    // `counted` is FolderInfo (sizes and counts kept).
    void KeepFirst(std::size_t seen, bool counted, platform::SortCollator& collator);
    // Makes the line texts of the Pending files and sorts them (the reading thread leaves this
    // to the walk's thread, which has time to spare).
    void FinishFiles(const TBuildOptions& o, const TextEnv& env, platform::SortCollator& collator);
};

// Reads and prepares one folder. A folder that cannot be opened, or whose identity is already
// on openPath (a bind-mount loop), gives an empty scan with Pushed false.
FolderScan ScanFolder(const ScanContext& c, const QString& folder, bool Listed,
                      const std::vector<platform::FolderId>& openPath,
                      platform::SortCollator& collator, bool finishFiles = true);
// The same for a folder the caller has opened (scan null: it could not be); the caller keeps
// the scan, so its subfolders can be opened relative to it.
FolderScan ScanOpenedFolder(const ScanContext& c, platform::DirScan* scan, const QString& folder,
                            bool Listed, const std::vector<platform::FolderId>& openPath,
                            platform::SortCollator& collator, bool finishFiles = true);

// Scans a tree on its own thread in exactly the walk's order (pre-order, subfolders in sorted
// order) into a bounded queue. The walk takes one scan per folder it enters; after a stop it
// cuts a folder short, the orders part, and it must Cancel and scan for itself from there.
class ReadAhead
{
public:
    ReadAhead(const ScanContext& c, const QString& root, bool Listed);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next folder's scan; false only if the reader has run out (the walk then scans itself).
    bool Take(FolderScan& scan);
    void Cancel();

private:
    void Run(const QString& root, bool Listed);
    // parent: the open folder `folder` lies in (null: open by the whole path).
    void ReadTree(const platform::DirScan* parent, const QString& name, const QString& folder,
                  bool Listed, std::size_t depth);
    bool Put(FolderScan&& scan);

    ScanContext m_context;
    std::unique_ptr<platform::SortCollator> m_collator;
    std::vector<platform::FolderId> m_path;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<FolderScan> m_queue;
    std::size_t m_queuedEntries = 0;
    std::atomic<bool> m_cancelled = false;
    bool m_finished = false;
    bool m_walkerWaiting = false; // a side that sleeps must be woken by the other
    bool m_readerWaiting = false;
    std::thread m_thread;
};

} // namespace ornivo
