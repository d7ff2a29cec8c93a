#pragma once
// The folder walk: one build's folder tree becomes listing lines in TResultLines.
#include "engine/BuildOptions.h"
#include "engine/EntryFilter.h"
#include "engine/ResultLines.h"
#include "engine/SizeDateText.h"
#include "engine/SortOrder.h"
#include "engine/WalkRecord.h"
#include "engine/filter/PruneRules.h"
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace ornivo
{

namespace platform
{
class FileSystem;
class SortCollator;
struct FolderId;
struct DirEntry;
} // namespace platform
class ReadAhead;
struct FolderScan;

// What the caller of the walk supplies: progress, the message pump and the stop flag.
// Called once per directory entry, so implementations must stay cheap (count, and repaint
// or pump at a bounded rate).
class WalkHost
{
public:
    virtual ~WalkHost() = default;
    virtual void ShowCurrentFolder(const QString& path) = 0;
    virtual void StepProgress() = 0;
    virtual void ProcessMessages() = 0;
    virtual bool StopRequested() const = 0;
    // Called every few hundredths of a second while the walk waits for a folder to be read (a
    // slow mount, a huge folder), followed by StopRequested: progress and messages go on, and
    // a stop ends the wait. Nothing by default.
    virtual void Waiting() {}
};

// How a walk runs, on a small example (tests/engine/FolderWalkTest.cpp checks it). The tree
//     Data/ a.txt b.txt  Docs/ x.doc z.doc  Docs/Old/ y.doc  Music/ s.mp3
// is listed as                         written, in time order, as
//     0 [Data]                             2 [Old]      (the heading fills the slot it took)
//     1   |- [Docs]                        3 y.doc      (its file lines are appended)
//     2   |    |- [Old]                    1 [Docs]     (filled after its subfolders)
//     3   |    |    |- y.doc               4 x.doc, 5 z.doc
//     4   |    |- x.doc                    6 [Music], 7 s.mp3
//     5   |    *- z.doc                    0 [Data], 8 a.txt, 9 b.txt
//     6   |- [Music]
//     7   |    |- s.mp3
//     8   |- a.txt
//     9   *- b.txt
// WalkHost calls: ShowCurrentFolder(Data), then for each of its six entries (".", "..", Docs,
// Music, a.txt, b.txt, in directory order) StopRequested, StepProgress, ProcessMessages; then the
// same for Docs (5 entries), Docs/Old (3), Music (3). Every entry of a folder passes the host
// before any of its subfolders is entered.
//
// A stop: a folder keeps the entries it saw before StopRequested said true; each folder entered
// later still gets ShowCurrentFolder and one StopRequested, is not read and shows its heading
// alone (its read error, if any, is not reported). Stopped
// after Docs's last entry, the listing above loses lines 3 and 7 and nothing else.
//
// The two repairs rewrite lines already written:
// - Skipped folder (SkipEmptyFolders): a left-out folder that was the last of its siblings below
//   a folder without listed files blanks, upwards from the last line, the bar of the column that
//   led to it. Data/ a.txt Docs/(x.doc Old/y.doc) Temp/t.tmp, wanting "doc":
//       [Data]                              [Data]
//         |- [Docs]                           |- [Docs]
//         |    |- [Old]           becomes          |- [Old]
//         |    |    |- y.doc                       |    |- y.doc
//         |    *- x.doc                            *- x.doc
//   once Temp turns out empty (the walk stops at the line that has no bar in that column).
// - Last line: before a folder's file lines, the last line written loses the bars right of the
//   folder's own column. Data/ a.txt Docs/(Old/(y.doc z.doc) Tmp, read-only) with SkipReadOnly:
//   "  |    |    *- z.doc" becomes "  |         *- z.doc" just before "  *- a.txt" is written;
//   the line above it ("  |    |    |- y.doc") keeps its bar.
// Both change only a line's tree prefix (its columns and branch), never the name after it: a
// file "z| q.doc" keeps its bar.

// Opt-in limits of the command line; the window sets none, and then nothing changes.
struct WalkHooks
{
    // Entries to leave out as if they were not there: not read, counted or listed. Each folder's
    // rules are made when it is entered and handed to its subfolders (on the read-ahead
    // threads too, which may end after the walk: shared).
    std::shared_ptr<const filter::PruneRules> Prune;
    // Folders more than this many levels below the target folder are not listed; they are
    // still walked, unlisted, when folder information needs their totals (-1: no limit).
    int MaxDepth = -1;
    // A folder that could not be opened or read to its end, with the system's error number;
    // called on the walk's thread. The listing shows such a folder as it always did.
    std::function<void(const QString& folder, int error)> ReadError;
    // An entry other than a folder whose size, times or attributes could not be read (only
    // asked for when an option needs them), with its path; called on the walk's thread.
    std::function<void(const QString& file, int error)> FileError;
    // A folder on another device than the target folder is listed, but not entered.
    bool OneFileSystem = false;
    // A symbolic link to a folder is walked as that folder; each folder (device and inode) is
    // entered once per walk: a later link to it, or one back to a folder on the current path,
    // is listed and not entered.
    bool FollowLinks = false;
    // Each listed folder and file, one call at a time and in the walk's order; sizes, times and
    // attributes are then read for every entry. A large folder's file records come from a
    // helper thread while the walk's thread writes the folder's lines.
    std::function<void(const WalkRecord&)> Record;
    // Requests kept in flight by readers ahead of the walk (0: chosen from the file system).
    int Threads = 0;
    // Files outside these bounds (size, and the time --date chooses) are left out as files of
    // an unwanted type are: not listed, still counted in their folder's details. Sizes and
    // times are read only for a bound that needs them.
    EntryFilter Filter;
    // The order of each folder's subfolders and files. By size a folder's subfolders are walked
    // in name order and their finished lines reordered by their totals.
    ListOrder Order;
};

// Owns the walk's shared state for the life of the process. LastSibling and ParentFileCount
// carry over from one build to the next on purpose.
class TFolderWalker
{
public:
    TFolderWalker(TResultLines& resultLines, platform::FileSystem& fileSystem);
    ~TFolderWalker();

    // Per build: the caller sets Indent empty and RootFolder, then calls WalkFolder once.
    QString WalkFolder(const QString& folder, bool Listed, const TBuildOptions& options,
                       const TextEnv& env, WalkHost& host);

    QString Indent;
    QString RootFolder;
    bool LastSibling = true;
    int ParentFileCount = 0;

    // Reference mode for tests: take the heading's index and Insert there, as the plain
    // algorithm does, instead of using a slot in TResultLines. Output must not differ.
    bool NaiveHeadingInsert = false;
    // Reference mode for tests: every folder is scanned on the walk's own thread instead of
    // ahead of it on a second one. Output must not differ.
    bool UseReadAhead = true;
    // Readers ahead of the walk, each with one request in flight; 0: chosen from the file
    // system, one per core (up to 4; none on a single core) on a local disk and
    // kWaitingReaders where each request waits on a server.
    int ReaderThreads = 0;
    static constexpr int kWaitingReaders = 64;
    // A folder with more entries than this has the rest of its stats spread over threads (0:
    // the usual bound; tests make it small). Output must not differ.
    std::size_t SplitStatsAt = 0;
    // A folder with at least this many file records has them made on a helper thread beside
    // its lines (below it a thread costs more than it saves; tests make it small). Records must
    // not differ.
    std::size_t RecordsAlongsideAt = 4096;

    WalkHooks Hooks;

private:
    struct Outcome
    {
        bool NoWantedFile = true;
        ByteTotal Total = 0;
    };
    struct Walk;
    // Where a folder's heading goes, and the sibling state as it was before its subfolders.
    struct HeadingPlace
    {
        QString Prefix;
        bool MayHead = false;
        int InsertAt = 0;
        bool WasLastSibling = false;
        int ParentFileCount = 0;
    };

    // The steps of one folder, in the order WalkOne takes them.
    Outcome WalkOne(const QString& folder, bool Listed, Walk& w, const RecordFacts& own);
    FolderScan NextScan(const QString& folder, bool Listed, Walk& w, bool& stopped);
    bool EnteredBefore(const FolderScan& s);
    void PassEntries(FolderScan& s, Walk& w);
    void ReportFileErrors(const QString& folder, const FolderScan& s);
    HeadingPlace OpenLevel(bool Listed, const TBuildOptions& o);
    ByteTotal WalkSubfolders(const FolderScan& s, Walk& w, Outcome& out);
    void WriteHeading(const QString& folder, const FolderScan& s, ByteTotal subTotal,
                      const RecordFacts& own, const HeadingPlace& place, bool noWantedFile,
                      Walk& w);
    void WriteFileLines(const FolderScan& s, bool Listed, int insertAt, Walk& w);
    bool HasFileLines(const FolderScan& s, bool Listed, const TBuildOptions& o) const;
    void RecordFiles(const QString& folder, const FolderScan& s);
    void RecordFolder(const QString& folder, const FolderScan& s, ByteTotal subTotal,
                      const RecordFacts& own, const TBuildOptions& o);
    void CloseLevel();
    void EndReadAhead(bool stopped);
    // One subfolder's finished lines, for the order by size.
    struct SubBlock
    {
        int Lines;
        ByteTotal Total;
        bool SkippedAsEmpty; // left out by SkipEmptyFolders (it has no lines then)
    };
    void FinishByTotals(const std::vector<SubBlock>& blocks, int firstLine, qsizetype column,
                        bool noFileLines);
    void RepairSkippedFolder(const QString& headingPrefix);
    void RepairLastLine();

    TResultLines& m_lines;
    platform::FileSystem& m_fs;
    std::unique_ptr<platform::SortCollator> m_collator;
    std::vector<platform::FolderId> m_openPath; // folders on the current path (cycle guard)
    std::vector<filter::PruneRules::FolderRef> m_rulesPath; // their pruning rules
    std::shared_ptr<ReadAhead> m_readAhead; // during a walk, until a stop cuts a folder short
    // A stop leaves the readers to end on their own (their requests may wait on a server).
    bool m_leaveReaders = false;
    std::size_t m_depth = 0; // levels below the target folder
    bool m_stopped = false;  // a stop cut a folder short: the rest is unread
    // With links followed: the folders entered so far (device, inode).
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_entered;
};

bool IsWebFilesFolder(const QString& name);

} // namespace ornivo
