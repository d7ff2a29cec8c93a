#include "output/RecordsFileSystem.h"

#include <cerrno>

namespace ornivo::output
{

namespace
{

QString WithoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString LastPart(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

platform::DirEntry EntryOf(const ReadRecord& r, const QString& name)
{
    platform::DirEntry e;
    e.Name = name;
    if (r.IsFolder)
        e.Attributes |= platform::kAttrDirectory;
    else if (r.Other)
        e.Attributes |= platform::kAttrSystem;
    if (name.startsWith(QLatin1Char('.')))
        e.Attributes |= platform::kAttrHidden;
    if (r.ReadOnly)
        e.Attributes |= platform::kAttrReadOnly;
    if (!r.LinkTarget.isEmpty())
        e.Attributes |= platform::kAttrLink;
    // A folder's record holds its total, not its own size: as its parent's scan, none.
    e.Size = r.IsFolder ? 0 : r.Size;
    e.CreationTime = r.Created;
    e.LastAccessTime = r.Accessed;
    e.LastWriteTime = r.Modified;
    e.Inode = r.Inode;
    return e;
}

// Only what was asked for, as a disk's scan gives it.
void Trim(platform::DirEntry& e, platform::EntryNeeds needs)
{
    if (!needs.Size)
        e.Size = 0;
    if (!needs.Times)
        e.CreationTime = e.LastAccessTime = e.LastWriteTime = platform::kUnknownTime;
    if (!needs.ReadOnly)
        e.Attributes &= ~std::uint32_t(platform::kAttrReadOnly);
}

class RecordsScan final : public platform::DirScan
{
public:
    RecordsScan(const RecordsFileSystem::Folder& folder, platform::EntryNeeds needs)
        : m_folder(folder)
        , m_needs(needs)
    {
    }

    bool Next(platform::DirEntry& e) override
    {
        if (m_next < 2) // "." and ".." first, as a disk gives them
        {
            e = platform::DirEntry();
            e.Name = m_next == 0 ? QStringLiteral(".") : QStringLiteral("..");
            e.Attributes = platform::kAttrDirectory;
            ++m_next;
            return true;
        }
        const std::size_t i = m_next - 2;
        if (i >= m_folder.Entries.size())
            return false;
        e = m_folder.Entries[i];
        Trim(e, m_needs);
        ++m_next;
        return true;
    }
    platform::FolderId Id() const override { return {~std::uint64_t(0), m_folder.Index}; }
    int Error() const override { return m_folder.Error; }

private:
    const RecordsFileSystem::Folder& m_folder;
    platform::EntryNeeds m_needs;
    std::size_t m_next = 0;
};

} // namespace

RecordsFileSystem::RecordsFileSystem(const RecordSet& set)
    : m_root(WithoutTrailingSlash(set.Root))
{
    const auto parentOf = [](const QString& path)
    {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        return slash < 0 ? QString() : path.left(slash);
    };
    // The folders first, each with the details of its own record; then every entry in its
    // folder; then the folders that hold records but have none of their own.
    FolderAt(QString());
    for (const ReadRecord& r : set.Records)
    {
        if (!r.IsFolder)
        {
            FolderAt(parentOf(r.Path));
            continue;
        }
        Folder& f = FolderAt(r.Path);
        f.Own = EntryOf(r, r.Path.isEmpty() ? LastPart(m_root) : LastPart(r.Path));
        f.Error = r.Error;
        f.Recorded = true;
    }
    for (const ReadRecord& r : set.Records)
    {
        if (!r.Path.isEmpty())
            m_folders[parentOf(r.Path)].Entries.push_back(EntryOf(r, LastPart(r.Path)));
        if (!r.LinkTarget.isEmpty())
            m_links.insert(r.Path, r.LinkTarget);
        if (r.HasDigest)
            m_digests.insert(r.Path, r.Digest);
    }
    for (auto it = m_folders.begin(); it != m_folders.end(); ++it)
        if (!it->Recorded && !it.key().isEmpty())
            m_folders[parentOf(it.key())].Entries.push_back(it->Own);
}

RecordsFileSystem::Folder& RecordsFileSystem::FolderAt(const QString& below)
{
    auto it = m_folders.find(below);
    if (it != m_folders.end())
        return *it;
    if (!below.isEmpty())
    {
        const qsizetype slash = below.lastIndexOf(QLatin1Char('/'));
        FolderAt(slash < 0 ? QString() : below.left(slash));
    }
    Folder f;
    f.Own.Name = below.isEmpty() ? LastPart(m_root) : LastPart(below);
    f.Own.Attributes = platform::kAttrDirectory;
    if (f.Own.Name.startsWith(QLatin1Char('.')))
        f.Own.Attributes |= platform::kAttrHidden;
    f.Index = std::uint64_t(m_folders.size()) + 1;
    return *m_folders.insert(below, std::move(f));
}

// The path below the root ("" for the root); false when the path is not under it.
bool RecordsFileSystem::Below(const QString& path, QString& below) const
{
    const QString p = WithoutTrailingSlash(path);
    below.clear();
    if (p == m_root)
        return true;
    const QString prefix = m_root == QLatin1String("/") ? m_root : m_root + QLatin1Char('/');
    if (!p.startsWith(prefix))
        return false;
    below = p.mid(prefix.size());
    return true;
}

const RecordsFileSystem::Folder* RecordsFileSystem::Find(const QString& path) const
{
    QString below;
    if (!Below(path, below))
        return nullptr;
    const auto it = m_folders.constFind(below);
    return it == m_folders.constEnd() ? nullptr : &*it;
}

// What a map by path below the root holds for `path`; false when nothing.
template <typename T>
bool RecordsFileSystem::Lookup(const QHash<QString, T>& map, const QString& path, T& value) const
{
    QString below;
    if (!Below(path, below))
        return false;
    const auto it = map.constFind(below);
    if (it == map.constEnd())
        return false;
    value = *it;
    return true;
}

bool RecordsFileSystem::ReadLinkTarget(const QString& path, QString& target)
{
    return Lookup(m_links, path, target);
}

// Records made from records keep the digests (the contents are not there to read).
bool RecordsFileSystem::ReadDigest(const QString& path, platform::ContentDigest& digest,
                                   const std::atomic<bool>&)
{
    return Lookup(m_digests, path, digest);
}

std::unique_ptr<platform::DirScan>
RecordsFileSystem::OpenFolder(const QString& path, platform::EntryNeeds needs, int* error)
{
    const Folder* f = Find(path);
    // A folder that could not be opened at all, as the walk saw it then.
    const int refused = !f ? ENOENT : f->Error != 0 && f->Entries.empty() ? f->Error : 0;
    if (refused != 0)
    {
        if (error)
            *error = refused;
        return nullptr;
    }
    return std::make_unique<RecordsScan>(*f, needs);
}

bool RecordsFileSystem::ReadFolderTimes(const QString& path, platform::DirEntry& times)
{
    const Folder* f = Find(path);
    if (!f || f->Own.LastWriteTime == platform::kUnknownTime)
        return false;
    times = f->Own;
    return true;
}

} // namespace ornivo::output
