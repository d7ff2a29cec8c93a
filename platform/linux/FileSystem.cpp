// Directory reading with getdents64 and, only when an option needs it, statx per entry.
#include "platform/FileSystem.h"
#include "platform/FileTimes.h"
#include "platform/linux/Digest.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace ornivo::platform
{

namespace
{

FileTime ToFileTime(const struct statx_timestamp& ts)
{
    return FileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

unsigned StatxMask(EntryNeeds needs)
{
    unsigned mask = STATX_TYPE;
    if (needs.Size)
        mask |= STATX_SIZE;
    if (needs.Times)
        mask |= STATX_BTIME | STATX_ATIME | STATX_MTIME;
    if (needs.ReadOnly)
        mask |= STATX_MODE;
    return mask;
}

std::uint32_t KindAttributes(mode_t mode)
{
    if (S_ISDIR(mode))
        return kAttrDirectory;
    if (S_ISREG(mode) || S_ISLNK(mode))
        return 0;
    return kAttrSystem;
}

void FillFromStatx(const struct statx& st, EntryNeeds needs, DirEntry& e)
{
    if (needs.Size)
        e.Size = (st.stx_mask & STATX_SIZE) ? st.stx_size : kUnknownSize;
    if (needs.Times)
    {
        e.LastWriteTime = ToFileTime(st.stx_mtime);
        e.LastAccessTime = ToFileTime(st.stx_atime);
        e.CreationTime = (st.stx_mask & STATX_BTIME) ? ToFileTime(st.stx_btime) : e.LastWriteTime;
    }
    e.Inode = (st.stx_mask & STATX_INO) ? st.stx_ino : 0;
    if (needs.ReadOnly && !(st.stx_mode & S_IWUSR))
        e.Attributes |= kAttrReadOnly;
}

struct LinuxDirent64
{
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// The getdents64 buffer: needed only while a folder is read, so each thread keeps its own few
// and a folder takes one for its reading and gives it back at the end (no allocation per
// folder, and the memory stays with the thread that uses it).
constexpr std::size_t kReadBuffer = 32 * 1024;
constexpr std::size_t kKeptReadBuffers = 4;
thread_local std::vector<std::unique_ptr<char[]>> t_readBuffers;

std::unique_ptr<char[]> TakeReadBuffer()
{
    if (t_readBuffers.empty())
        return std::make_unique_for_overwrite<char[]>(kReadBuffer);
    std::unique_ptr<char[]> buffer = std::move(t_readBuffers.back());
    t_readBuffers.pop_back();
    return buffer;
}

void GiveBackReadBuffer(std::unique_ptr<char[]>& buffer)
{
    if (buffer && t_readBuffers.size() < kKeptReadBuffers)
        t_readBuffers.push_back(std::move(buffer));
    buffer.reset();
}

class LinuxScan final : public DirScan
{
public:
    LinuxScan(int fd, EntryNeeds needs, FolderId id, std::uint64_t bytes)
        : m_fd(fd)
        , m_needs(needs)
        , m_id(id)
        , m_bytes(bytes)
    {
    }
    ~LinuxScan() override
    {
        GiveBackReadBuffer(m_buffer);
        ::close(m_fd);
    }

    FolderId Id() const override { return m_id; }
    // A folder's size in bytes is its entries' records: on ext4 and XFS about 12 bytes and the
    // name, rounded to 4 (and blocks part full), on tmpfs 20 an entry. 16 an entry errs high;
    // room reserved and never written costs no memory.
    std::size_t EntriesHint() const override { return std::size_t(m_bytes / 16); }
    int Error() const override { return m_error; }
    int Fd() const { return m_fd; }

    bool Next(DirEntry& e) override
    {
        if (m_deferring)
            return NextDeferred(e);
        if (m_pos >= m_end && !Refill())
            return false;
        const auto* d = reinterpret_cast<const LinuxDirent64*>(m_buffer.get() + m_pos);
        m_pos += d->d_reclen;
        Describe(d->d_name, d->d_type, e);
        return true;
    }

    std::size_t ReadRestDeferred(const std::atomic<bool>* cancelled = nullptr) override
    {
        if (m_deferring || !(m_needs.Size || m_needs.Times || m_needs.ReadOnly))
            return 0;
        // A huge folder's names take a while to read: a stop is looked at between reads.
        const auto stop = [cancelled]
        { return cancelled && cancelled->load(std::memory_order_relaxed); };
        while (m_pos < m_end || (!stop() && Refill()))
        {
            const auto* d = reinterpret_cast<const LinuxDirent64*>(m_buffer.get() + m_pos);
            m_pos += d->d_reclen;
            m_deferred.push_back({m_names.size(), d->d_type});
            m_names.append(d->d_name);
            m_names.push_back('\0');
        }
        if (stop())
            return 0;
        m_done.resize(m_deferred.size());
        m_deferring = true;
        return m_deferred.size();
    }

    // The same description as Next's, kept without its name (Next decodes that again), so the
    // entries of a range cost no allocation each.
    void StatDeferred(std::size_t begin, std::size_t end) override
    {
        DirEntry scratch;
        for (std::size_t i = begin; i < end && i < m_deferred.size(); ++i)
        {
            Describe(m_names.data() + m_deferred[i].Name, m_deferred[i].Type, scratch);
            QString name = std::move(scratch.Name);
            m_done[i] = scratch;
            scratch.Name = std::move(name);
        }
    }

private:
    bool NextDeferred(DirEntry& e)
    {
        if (m_served >= m_deferred.size())
            return false;
        const std::size_t i = m_served++;
        QString name = std::move(e.Name);
        e = std::move(m_done[i]);
        e.Name = std::move(name);
        const char* raw = m_names.data() + m_deferred[i].Name;
        DecodeNameInto(e.Name, raw, std::strlen(raw));
        // The rest of a huge folder is handed out: its names and stats would otherwise be
        // held while the caller sorts and lays out what it made of them.
        if (m_served == m_deferred.size())
        {
            m_names = std::string();
            m_deferred = std::vector<Deferred>();
            m_done = std::vector<DirEntry>();
            m_served = 0;
        }
        return true;
    }

    bool Refill()
    {
        if (m_readEnded)
            return false;
        if (!m_buffer)
            m_buffer = TakeReadBuffer();
        const long n = ::syscall(SYS_getdents64, m_fd, m_buffer.get(), kReadBuffer);
        if (n < 0)
            m_error = errno;
        if (n <= 0)
        {
            // Exhausted or a read error: the scan ends either way.
            m_readEnded = true;
            GiveBackReadBuffer(m_buffer);
            return false;
        }
        m_pos = 0;
        m_end = std::size_t(n);
        return true;
    }

    void Describe(const char* name, unsigned char type, DirEntry& e)
    {
        const std::size_t length = std::strlen(name);
        DecodeNameInto(e.Name, name, length);
        e.Size = 0;
        e.Error = 0;
        e.Inode = 0;
        e.CreationTime = e.LastAccessTime = e.LastWriteTime = kUnknownTime;
        const bool dots = name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.'));
        if (dots)
        {
            e.Attributes = kAttrDirectory;
            return;
        }
        e.Attributes = name[0] == '.' ? std::uint32_t(kAttrHidden) : 0u;
        const bool needStat = m_needs.Size || m_needs.Times || m_needs.ReadOnly;
        if (type != DT_UNKNOWN)
        {
            if (type == DT_DIR)
                e.Attributes |= kAttrDirectory;
            else if (type != DT_REG && type != DT_LNK)
                e.Attributes |= kAttrSystem;
            if (type == DT_LNK && m_needs.FollowLinks && FollowedFolder(name, e))
                return;
            if (type == DT_LNK)
                e.Attributes |= kAttrLink;
            if (!needStat)
                return;
        }
        struct statx st;
        if (::statx(m_fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | SyncFlag(),
                    StatxMask(m_needs), &st)
            != 0)
        {
            // Vanished since the read, or the folder may be read but not searched: listed with
            // what the directory said, its size and times unknown rather than zero.
            e.Error = errno;
            if (m_needs.Size)
                e.Size = kUnknownSize;
            return;
        }
        if (type == DT_UNKNOWN)
        {
            e.Attributes |= KindAttributes(st.stx_mode);
            if (S_ISLNK(st.stx_mode) && m_needs.FollowLinks && FollowedFolder(name, e))
                return;
            if (S_ISLNK(st.stx_mode))
                e.Attributes |= kAttrLink;
        }
        FillFromStatx(st, m_needs, e);
    }

    // A link whose target (through any chain of links) is a folder becomes that folder's
    // entry; a dangling link, a loop of links or a link to anything else stays as it is.
    bool FollowedFolder(const char* name, DirEntry& e)
    {
        struct statx st;
        if (::statx(m_fd, name, AT_NO_AUTOMOUNT | SyncFlag(), StatxMask(m_needs), &st) != 0
            || !S_ISDIR(st.stx_mode))
            return false;
        e.Attributes = (e.Attributes & kAttrHidden) | kAttrDirectory;
        FillFromStatx(st, m_needs, e);
        return true;
    }

    int SyncFlag() const { return m_needs.CachedDetails ? AT_STATX_DONT_SYNC : 0; }

    int m_fd;
    EntryNeeds m_needs;
    FolderId m_id;
    std::uint64_t m_bytes; // the folder's size
    int m_error = 0;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    // After ReadRestDeferred: the rest's raw names and kinds, and their descriptions.
    struct Deferred
    {
        std::size_t Name; // offset in m_names
        unsigned char Type;
    };
    bool m_deferring = false;
    std::string m_names;
    std::vector<Deferred> m_deferred;
    std::vector<DirEntry> m_done;
    std::size_t m_served = 0;
    bool m_readEnded = false;
    std::unique_ptr<char[]> m_buffer; // while the folder is being read
};

class LinuxFileSystem final : public FileSystem
{
public:
    explicit LinuxFileSystem(bool lasting = false)
        : m_lasting(lasting)
    {
    }

    bool Lasting() const override { return m_lasting; }

    std::unique_ptr<DirScan> OpenFolder(const QString& path, EntryNeeds needs,
                                        int* error = nullptr) override
    {
        return Opened(::open(EncodePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC),
                      needs, error);
    }

    std::unique_ptr<DirScan> OpenSubfolder(const DirScan& parent, const QString& name,
                                           const QString& fullPath, EntryNeeds needs,
                                           int* error = nullptr) override
    {
        const auto* linuxParent = dynamic_cast<const LinuxScan*>(&parent);
        if (!linuxParent)
            return OpenFolder(fullPath, needs, error);
        // open() refuses a path of PATH_MAX bytes or more; so must this, or the walk would list
        // folders differently depending on how it reached them. A UTF-16 unit takes at most
        // three bytes, so only long paths need the exact count.
        if (fullPath.size() * 3 >= PATH_MAX && EncodePath(fullPath).size() >= PATH_MAX)
        {
            if (error)
                *error = ENAMETOOLONG;
            return nullptr;
        }
        const int follow = needs.FollowLinks ? 0 : O_NOFOLLOW;
        return Opened(::openat(linuxParent->Fd(), EncodePath(name).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC | follow),
                      needs, error);
    }

    // By the file system's type as the kernel names it (statfs): network shares, cluster file
    // systems and every file system in user space (sshfs, rclone, ...).
    bool WaitsPerRequest(const QString& path) override
    {
        struct statfs st;
        if (::statfs(EncodePath(path).constData(), &st) != 0)
            return false;
        switch (static_cast<unsigned long>(st.f_type))
        {
        case 0x6969UL:     // nfs, nfs4
        case 0xFF534D42UL: // cifs
        case 0xFE534D42UL: // smb3
        case 0x517BUL:     // smb
        case 0x65735546UL: // fuse
        case 0x01021997UL: // 9p
        case 0x00C36400UL: // ceph
        case 0x5346414FUL: // afs
        case 0x73757245UL: // coda
        case 0x0BD00BD0UL: // lustre
        case 0x01161970UL: // gfs2
        case 0x7461636FUL: // ocfs2
        case 0x47504653UL: // gpfs
        case 0x564CUL:     // ncp
            return true;
        default:
            return false;
        }
    }

    bool ReadLinkTarget(const QString& path, QString& target) override
    {
        const QByteArray name = EncodePath(path);
        // A target is at most PATH_MAX bytes on Linux; a larger buffer tells a cut one apart.
        char buffer[PATH_MAX + 1];
        const ssize_t n = ::readlink(name.constData(), buffer, sizeof buffer);
        if (n < 0 || std::size_t(n) >= sizeof buffer)
            return false;
        DecodeNameInto(target, buffer, std::size_t(n));
        return true;
    }

    bool ReadDigest(const QString& path, ContentDigest& digest,
                    const std::atomic<bool>& stop) override
    {
        return Sha256OfFile(EncodePath(path).constData(), digest, stop);
    }

    bool ReadFolderTimes(const QString& path, DirEntry& times) override
    {
        struct statx st;
        const EntryNeeds needs{false, true, true};
        if (::statx(AT_FDCWD, EncodePath(path).constData(), AT_NO_AUTOMOUNT, StatxMask(needs), &st)
            != 0)
            return false;
        FillFromStatx(st, needs, times);
        return true;
    }

private:
    static std::unique_ptr<DirScan> Opened(int fd, EntryNeeds needs, int* error)
    {
        if (fd < 0)
        {
            if (error)
                *error = errno;
            return nullptr;
        }
        // Device and inode never change while the folder is open: the cached ones serve, and a
        // network mount is not asked again for what the open has just told it.
        struct statx st;
        if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO | STATX_SIZE, &st) != 0)
        {
            if (error)
                *error = errno;
            ::close(fd);
            return nullptr;
        }
        const std::uint64_t device = makedev(st.stx_dev_major, st.stx_dev_minor);
        const std::uint64_t bytes = st.stx_mask & STATX_SIZE ? st.stx_size : 0;
        return std::make_unique<LinuxScan>(fd, needs, FolderId{device, std::uint64_t(st.stx_ino)},
                                           bytes);
    }

    bool m_lasting;
};

} // namespace

FileTime FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds)
{
    constexpr std::int64_t kUnixEpochIn1601 = 11644473600; // seconds from 1601 to 1970
    constexpr std::int64_t kTicksPerSecond = 10000000;
    constexpr std::int64_t kMaxTicks = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMaxSeconds = kMaxTicks / kTicksPerSecond - kUnixEpochIn1601;
    if (seconds < -kUnixEpochIn1601 || seconds > kMaxSeconds || nanoseconds >= 1000000000)
        return kUnknownTime;
    const std::int64_t whole = (seconds + kUnixEpochIn1601) * kTicksPerSecond;
    const std::int64_t part = nanoseconds / 100;
    if (whole > kMaxTicks - part)
        return kUnknownTime; // the last second of the range, past its last interval
    return FileTime(whole + part);
}

std::unique_ptr<FileSystem> FileSystem::CreateNative()
{
    return std::make_unique<LinuxFileSystem>();
}

FileSystem& FileSystem::Native()
{
    static FileSystem* native = new LinuxFileSystem(true); // never freed: see Lasting
    return *native;
}

} // namespace ornivo::platform
