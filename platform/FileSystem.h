#pragma once
// Directory reading for the folder walk: one scan per folder, entries in the order the system
// delivers them, attributes and times in the Windows shapes the listing rules are written for.
#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ornivo::platform
{

// 100-ns intervals since 1601-01-01 UTC; kUnknownTime when the system has no such time.
using FileTime = std::uint64_t;
inline constexpr FileTime kUnknownTime = ~FileTime(0);
// A size the system would not tell (the entry could not be stat-ed); no file is this large.
inline constexpr std::uint64_t kUnknownSize = ~std::uint64_t(0);

// Attribute bits as the listing rules name them.
enum : std::uint32_t
{
    kAttrReadOnly = 1, // no write permission for the owner (only filled when asked for)
    kAttrHidden = 2,   // the name begins with "." ("." and ".." excepted)
    kAttrSystem = 4,   // neither regular file, folder nor symbolic link: FIFO, socket, device
    kAttrDirectory = 16,
    kAttrLink = 1024, // a symbolic link listed as itself (not followed into a folder)
};

// What the walk needs beyond name and kind; anything not asked for costs no system call.
struct EntryNeeds
{
    bool Size = false;
    bool Times = false;
    bool ReadOnly = false;
    // A symbolic link that leads to a folder is a folder entry, with the folder's times, and
    // is entered (opened through the link); other links stay file entries as they are.
    bool FollowLinks = false;
    // Where each request waits on a server: an entry's details as the name's look-up brought
    // them (the client's attribute cache), without a second request to confirm them.
    bool CachedDetails = false;
};

struct DirEntry
{
    QString Name; // decoded; bytes that are not UTF-8 become U+DC80..U+DCFF (see DecodeName)
    std::uint32_t Attributes = 0;
    std::uint64_t Size = 0;               // kUnknownSize when asked for but unreadable
    FileTime CreationTime = kUnknownTime; // birth time, else the last write time stands in
    FileTime LastAccessTime = kUnknownTime;
    FileTime LastWriteTime = kUnknownTime;
    std::uint64_t Inode = 0; // with size or times; 0 when not known
    // Why size, times or attributes that were asked for could not be read (0: they were).
    int Error = 0;
    bool IsDirectory() const { return Attributes & kAttrDirectory; }
};

// Identity of an opened folder, for cutting bind-mount cycles.
struct FolderId
{
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    bool operator==(const FolderId&) const = default;
};

// The entries of one opened folder, "." and ".." included.
class DirScan
{
public:
    virtual ~DirScan() = default;
    // Fills the next entry; false when the folder is exhausted or a read fails.
    virtual bool Next(DirEntry& entry) = 0;
    virtual FolderId Id() const = 0;
    // About how many entries the folder holds, from its size in bytes (0: not known). Room
    // taken for them at once spares a huge folder's buffers their growth by copying.
    virtual std::size_t EntriesHint() const { return 0; }
    // The system's error number when reading ended early, 0 after a complete read.
    virtual int Error() const { return 0; }
    // For a folder too large for one thread's stats: reads the rest of its names at once and
    // returns how many. StatDeferred then makes their stats, over disjoint ranges on any threads
    // at once, and Next hands those entries out complete, in order. 0: nothing was deferred (no
    // stat is needed, or the scan cannot), and Next goes on as before. When *cancelled turns
    // true the reading stops early and 0 is returned: the scan is then of no further use.
    virtual std::size_t ReadRestDeferred(const std::atomic<bool>* cancelled = nullptr)
    {
        (void)cancelled;
        return 0;
    }
    virtual void StatDeferred(std::size_t begin, std::size_t end)
    {
        (void)begin;
        (void)end;
    }
};

// A file's contents summed up (SHA-256): equal digests, equal contents.
using ContentDigest = std::array<std::uint8_t, 32>;

class FileSystem
{
public:
    virtual ~FileSystem() = default;
    // Null when the folder cannot be opened; then *error, when given, holds the system's error
    // number (never 0). Below the opened folder a symbolic link is an ordinary file entry with
    // its own size and times, unless needs.FollowLinks makes a link to a folder a folder entry.
    virtual std::unique_ptr<DirScan> OpenFolder(const QString& path, EntryNeeds needs,
                                                int* error = nullptr) = 0;
    // The subfolder `name` of a folder still open as `parent` (made by this file system), whose
    // path is fullPath: the same result as OpenFolder(fullPath), but a native file system looks
    // up only the last name (no walk along the whole path). A symbolic link is entered only
    // with needs.FollowLinks.
    virtual std::unique_ptr<DirScan> OpenSubfolder(const DirScan& parent, const QString& name,
                                                   const QString& fullPath, EntryNeeds needs,
                                                   int* error = nullptr)
    {
        (void)parent;
        (void)name;
        return OpenFolder(fullPath, needs, error);
    }
    // Whether each request under `path` waits on a server (a network share, a file system in
    // user space): a walk there keeps many requests in flight instead of one per core.
    virtual bool WaitsPerRequest(const QString& path)
    {
        (void)path;
        return false;
    }
    // The folder's own times (the heading's date) and its read-only bit; false when they cannot
    // be read.
    virtual bool ReadFolderTimes(const QString& path, DirEntry& times) = 0;
    // Where a symbolic link points, as it is written (decoded as names are); false when the
    // entry is no link or cannot be read.
    virtual bool ReadLinkTarget(const QString& path, QString& target)
    {
        (void)path;
        (void)target;
        return false;
    }

    // The SHA-256 of a regular file's contents; false when it cannot be read, is no regular
    // file, or `stop` was set while it was read. Called from several threads at once.
    virtual bool ReadDigest(const QString& path, ContentDigest& digest,
                            const std::atomic<bool>& stop)
    {
        (void)path;
        (void)digest;
        (void)stop;
        return false;
    }

    // True when this object lives as long as the process: work left running on it may end on
    // its own (a stop on a slow mount does not wait for the requests in flight).
    virtual bool Lasting() const { return false; }

    static std::unique_ptr<FileSystem> CreateNative();
    // The process's own native file system, never freed (Lasting).
    static FileSystem& Native();
};

// Raw file-name bytes <-> text, reversibly: valid UTF-8 is decoded, every other byte b becomes
// U+DC00 + b, and EncodePath turns such characters back into the same bytes.
QString DecodeName(const char* bytes, std::size_t length);
QByteArray EncodePath(const QString& path);
// DecodeName into an existing text, reusing its memory when it is not shared (one per scan).
void DecodeNameInto(QString& out, const char* bytes, std::size_t length);

// The text a listing line shows for a name: escaped bytes as U+FFFD, control characters as
// their control pictures (U+2400 + c, DEL as U+2421), so every entry stays on one line.
QString DisplayName(const QString& name);
// True when DisplayName would change the text (lets the common case skip the copy).
bool NeedsDisplayFix(const QString& name);

} // namespace ornivo::platform
