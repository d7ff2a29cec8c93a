#pragma once
// Real folder trees for walk tests, a recording WalkHost, and a FileSystem decorator for what a
// test cannot make real (unreadable folders as root, folder birth times, mount loops).
#include "engine/FolderWalk.h"
#include "platform/FileSystem.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace ornivo::test
{

// 100-ns ticks since 1601 for a UTC calendar time.
inline platform::FileTime FileTimeUtc(int y, int mo, int d, int h, int mi, int s)
{
    const qint64 unix = QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
    return platform::FileTime(unix + 11644473600LL) * 10000000ULL;
}

class Tree
{
public:
    Tree() { EXPECT_TRUE(m_dir.isValid()); }
    // Removes by bytes (Qt cannot name folders that are not UTF-8) and after giving read-only
    // folders their write bit back.
    ~Tree()
    {
        namespace fs = std::filesystem;
        const fs::path root(platform::EncodePath(m_dir.path()).toStdString());
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
    QString Root() const { return m_dir.path(); }
    QString Path(const QString& rel) const { return m_dir.path() + QLatin1Char('/') + rel; }

    void Folder(const QString& rel) { ASSERT_TRUE(QDir().mkpath(Path(rel))); }

    // A file of the given size (sparse) and, when given, a last write/access time (Unix seconds).
    void File(const QString& rel, qint64 size = 0, qint64 unixTime = -1)
    {
        RawFile(platform::EncodePath(Path(rel)), size, unixTime);
    }

    static void RawFile(const QByteArray& path, qint64 size = 0, qint64 unixTime = -1)
    {
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path.constData();
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        if (unixTime >= 0)
            SetTimes(path, unixTime);
    }

    static void SetTimes(const QByteArray& path, qint64 unixTime)
    {
        const struct timespec ts[2] = {{unixTime, 0}, {unixTime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), ts, AT_SYMLINK_NOFOLLOW), 0);
    }

private:
    QTemporaryDir m_dir;
};

class RecordingHost : public WalkHost
{
public:
    void ShowCurrentFolder(const QString& path) override { Shown << path; }
    void StepProgress() override { ++Steps; }
    void ProcessMessages() override
    {
        ++Pumps;
        if (StopAfterPumps > 0 && Pumps >= StopAfterPumps)
            Stop = true;
    }
    bool StopRequested() const override { return Stop; }

    QStringList Shown;
    int Steps = 0;
    int Pumps = 0;
    int StopAfterPumps = 0;
    bool Stop = false;
};

// Passes everything to the real file system except what a test overrides.
class TestFileSystem : public platform::FileSystem
{
public:
    TestFileSystem()
        : m_native(platform::FileSystem::CreateNative())
    {
    }

    std::unique_ptr<platform::DirScan> OpenFolder(const QString& path, platform::EntryNeeds needs,
                                                  int* error = nullptr) override
    {
        if (Unreadable.contains(Clean(path)))
            return Refused(error);
        auto scan = m_native->OpenFolder(path, needs, error);
        if (!scan)
            return scan;
        const platform::FolderId id = IdOverride.value(Clean(path), scan->Id());
        return std::make_unique<WrappedScan>(std::move(scan), id, *this, needs);
    }

    // Through the native look-up by name, so walks test it, with the same substitutions.
    std::unique_ptr<platform::DirScan> OpenSubfolder(const platform::DirScan& parent,
                                                     const QString& name, const QString& fullPath,
                                                     platform::EntryNeeds needs,
                                                     int* error = nullptr) override
    {
        const auto* wrapped = dynamic_cast<const WrappedScan*>(&parent);
        if (!wrapped)
            return OpenFolder(fullPath, needs, error);
        ++SubfolderOpens;
        if (Unreadable.contains(Clean(fullPath)))
            return Refused(error);
        auto scan = m_native->OpenSubfolder(*wrapped->m_inner, name, fullPath, needs, error);
        if (!scan)
            return scan;
        const platform::FolderId id = IdOverride.value(Clean(fullPath), scan->Id());
        return std::make_unique<WrappedScan>(std::move(scan), id, *this, needs);
    }

    bool ReadLinkTarget(const QString& path, QString& target) override
    {
        return m_native->ReadLinkTarget(path, target);
    }

    bool ReadDigest(const QString& path, platform::ContentDigest& digest,
                    const std::atomic<bool>& stop) override
    {
        return m_native->ReadDigest(path, digest, stop);
    }

    bool ReadFolderTimes(const QString& path, platform::DirEntry& times) override
    {
        ++FolderTimeReads;
        if (FolderCreation)
        {
            times.CreationTime = *FolderCreation;
            return true;
        }
        return m_native->ReadFolderTimes(path, times);
    }

    platform::FolderId IdOf(const QString& path) { return m_native->OpenFolder(path, {})->Id(); }

    QSet<QString> Unreadable;
    QHash<QString, platform::FolderId> IdOverride;
    std::optional<platform::FileTime> FolderCreation;
    QHash<QString, std::uint64_t> SizeOverride; // by entry name: sizes no disk holds
    // Files whose name holds this cannot be stat-ed (as in a folder that may be read but not
    // searched, which root cannot make): when details are asked for, they come back unknown.
    QString UnstatableMark;
    std::atomic<int> SubfolderOpens = 0;        // by name below an open folder
    std::atomic<int> FolderTimeReads = 0;       // folder times looked up by path
    mutable std::atomic<int> SpreadFolders = 0; // folders whose stats were spread

private:
    static QString Clean(const QString& p) { return QDir::cleanPath(p); }
    // As the native file system refuses a folder without read permission.
    static std::unique_ptr<platform::DirScan> Refused(int* error)
    {
        if (error)
            *error = EACCES;
        return nullptr;
    }

    // Folder birth times cannot be set on a real file system: they are replaced here.
    class WrappedScan : public platform::DirScan
    {
    public:
        WrappedScan(std::unique_ptr<platform::DirScan> inner, platform::FolderId id,
                    const TestFileSystem& fs, platform::EntryNeeds needs)
            : m_inner(std::move(inner))
            , m_id(id)
            , m_folderCreation(fs.FolderCreation)
            , m_sizes(fs.SizeOverride)
            , m_unstatable(fs.UnstatableMark)
            , m_stated(needs.Size || needs.Times || needs.ReadOnly)
            , m_deferred(&fs.SpreadFolders)
        {
        }
        bool Next(platform::DirEntry& e) override
        {
            if (!m_inner->Next(e))
                return false;
            if (m_folderCreation && e.IsDirectory())
                e.CreationTime = *m_folderCreation;
            e.Size = m_sizes.value(e.Name, e.Size);
            if (m_stated && !m_unstatable.isEmpty() && !e.IsDirectory()
                && e.Name.contains(m_unstatable))
            {
                e.Error = EACCES;
                e.Size = platform::kUnknownSize;
                e.CreationTime = e.LastAccessTime = e.LastWriteTime = platform::kUnknownTime;
                e.Attributes &= ~std::uint32_t(platform::kAttrReadOnly);
            }
            return true;
        }
        platform::FolderId Id() const override { return m_id; }
        std::size_t ReadRestDeferred(const std::atomic<bool>* cancelled = nullptr) override
        {
            const std::size_t n = m_inner->ReadRestDeferred(cancelled);
            if (n > 0 && m_deferred)
                ++*m_deferred;
            return n;
        }
        void StatDeferred(std::size_t begin, std::size_t end) override
        {
            m_inner->StatDeferred(begin, end);
        }

        std::unique_ptr<platform::DirScan> m_inner;

    private:
        platform::FolderId m_id;
        std::optional<platform::FileTime> m_folderCreation;
        QHash<QString, std::uint64_t> m_sizes;
        QString m_unstatable;
        bool m_stated;
        std::atomic<int>* m_deferred; // counts folders whose stats were spread
    };

    std::unique_ptr<platform::FileSystem> m_native;
};

} // namespace ornivo::test
