// Folder scans for the walk, made on the walk's thread or ahead of it on a second one.
#include "engine/FolderScan.h"

#include "engine/FolderWalk.h"
#include "engine/Patterns.h"
#include "platform/Collation.h"

#include <algorithm>

namespace ornivo {

using platform::DirEntry;

namespace {

// Bounds of the read-ahead queue: enough to ride over a large folder, small next to the
// listing itself.
constexpr std::size_t kMaxQueuedEntries = 32768;
constexpr std::size_t kMaxQueuedFolders = 4096;

FileTime ChosenTime(const DirEntry& e, int dateKind)
{
    if (dateKind == 0)
        return e.CreationTime;
    return dateKind == 1 ? e.LastAccessTime : e.LastWriteTime;
}

bool Excluded(const DirEntry& e, const TBuildOptions& o)
{
    return (o.SkipSystem && (e.Attributes & platform::kAttrSystem))
        || (o.SkipHidden && (e.Attributes & platform::kAttrHidden))
        || (o.SkipReadOnly && (e.Attributes & platform::kAttrReadOnly));
}

bool IsDotEntry(const QString& name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

bool IsWanted(const QString& name, const TBuildOptions& o)
{
    return o.ListAllFiles || IsWantedType(name, o)
        || (!o.NamePatterns.isEmpty()
            && MatchesPatternList(o.NamePatterns, name, {o.WholeWord, o.CaseSensitive}));
}

// The file's line text without the tree prefix, built in one allocation.
QString FileText(const DirEntry& e, const TBuildOptions& o, const TextEnv& env)
{
    const QString name = platform::DisplayName(e.Name);
    if (!o.ShowSize && !o.ShowDate)
        return name;
    QString text;
    text.reserve(name.size() + 40);
    text += name;
    if (o.ShowSize) {
        text += QLatin1String("  ");
        AppendSizeText(text, e.Size, env);
    }
    if (o.ShowDate) {
        text += QLatin1String(o.ShowSize ? " " : "   ");
        AppendFileTimeText(text, ChosenTime(e, o.DateKind), env);
    }
    return text;
}

QString SubText(bool listed, const QString& path, const QString& name)
{
    QString text;
    text.reserve(path.size() + name.size() + 1);
    if (!listed)
        text += QLatin1Char('-');
    text += path;
    text += name;
    return text;
}

}  // namespace

FolderScan ScanFolder(const ScanContext& c, const QString& folder, bool Listed,
                      const std::vector<platform::FolderId>& openPath, platform::SortCollator& collator)
{
    const TBuildOptions& o = c.o;
    FolderScan s;
    std::unique_ptr<platform::DirScan> scan = c.fs.OpenFolder(folder, c.needs);
    if (!scan || std::find(openPath.begin(), openPath.end(), scan->Id()) != openPath.end())
        return s;
    s.Pushed = true;
    s.Id = scan->Id();
    const QString path = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const bool filesListed = Listed && !o.OnlyFolderNames;
    DirEntry e;
    while (scan->Next(e)) {
        const bool excluded = Excluded(e, o);
        if (e.IsDirectory()) {
            if (IsDotEntry(e.Name)) {
                s.Kinds.push_back(FolderScan::kDots);
                continue;
            }
            const bool web = !excluded && o.IncludeWebFolders && IsWebFilesFolder(e.Name);
            const bool listed = Listed && !excluded;
            s.Subs.push_back(SubText(listed, path, e.Name));
            s.SubInfo.push_back({listed, web, e.CreationTime});
            s.Kinds.push_back(FolderScan::kSub);
            continue;
        }
        if (o.FolderInfo)
            s.Sizes.push_back(e.Size);
        if (filesListed && !excluded && IsWanted(e.Name, o)) {
            s.Files.push_back(FileText(e, o, c.env));
            s.Kinds.push_back(FolderScan::kListedFile);
        } else {
            s.Kinds.push_back(FolderScan::kOtherFile);
        }
    }
    s.KeepFirst(s.Kinds.size(), o.FolderInfo, collator);
    return s;
}

void FolderScan::KeepFirst(std::size_t seen, bool counted, platform::SortCollator& collator)
{
    std::size_t subs = 0;
    std::size_t files = 0;
    std::size_t others = 0;
    for (std::size_t i = 0; i < seen; ++i) {
        switch (Kinds[i]) {
        case kDots: break;
        case kSub: ++subs; break;
        case kListedFile: ++files; ++others; break;
        case kOtherFile: ++others; break;
        }
    }
    Kinds.resize(seen);
    Subs.resize(subs);
    SubInfo.resize(subs);
    Files.resize(files);
    SubCount = FileCount = 0;
    OwnTotal = 0;
    if (counted) {
        Sizes.resize(others);
        SubCount = qsizetype(subs);
        FileCount = qsizetype(others);
        for (std::uint64_t size : Sizes)
            OwnTotal += size;
    }
    SubOrder = collator.SortedOrder(Subs);
    FileOrder = collator.SortedOrder(Files);
}

ReadAhead::ReadAhead(const ScanContext& c, const QString& root, bool Listed)
    : m_context(c), m_collator(std::make_unique<platform::SortCollator>())
{
    m_thread = std::thread([this, root, Listed] { Run(root, Listed); });
}

ReadAhead::~ReadAhead()
{
    Cancel();
}

void ReadAhead::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelled = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool ReadAhead::Take(FolderScan& scan)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_queue.empty() && !m_finished) {
        m_walkerWaiting = true;
        m_changed.wait(lock);
        m_walkerWaiting = false;
    }
    if (m_queue.empty())
        return false;
    scan = std::move(m_queue.front());
    m_queue.pop_front();
    m_queuedEntries -= scan.Kinds.size();
    // Wake the reader only once half the queue is free: fewer switches between threads.
    if (m_readerWaiting && m_queuedEntries <= kMaxQueuedEntries / 2 && m_queue.size() <= kMaxQueuedFolders / 2)
        m_changed.notify_all();
    return true;
}

bool ReadAhead::Put(FolderScan&& scan)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A folder larger than the whole bound still goes in once the queue is empty.
    while (!m_cancelled && !m_queue.empty()
           && (m_queuedEntries >= kMaxQueuedEntries || m_queue.size() >= kMaxQueuedFolders)) {
        m_readerWaiting = true;
        m_changed.wait(lock);
        m_readerWaiting = false;
    }
    if (m_cancelled)
        return false;
    m_queuedEntries += scan.Kinds.size();
    m_queue.push_back(std::move(scan));
    if (m_walkerWaiting)
        m_changed.notify_all();
    return true;
}

void ReadAhead::Run(const QString& root, bool Listed)
{
    ReadTree(root, Listed);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finished = true;
    m_changed.notify_all();
}

// Pre-order, subfolders in sorted order: the order in which the walk enters them.
void ReadAhead::ReadTree(const QString& folder, bool Listed)
{
    FolderScan s = ScanFolder(m_context, folder, Listed, m_path, *m_collator);
    const bool pushed = s.Pushed;
    const platform::FolderId id = s.Id;
    std::vector<std::pair<QString, bool>> next;
    if (m_context.o.IncludeSubfolders) {
        next.reserve(s.SubOrder.size());
        for (std::uint32_t k : s.SubOrder)
            next.emplace_back(s.SubPath(k), s.SubInfo[k].Listed);
    }
    if (!Put(std::move(s)))
        return;
    if (pushed)
        m_path.push_back(id);
    for (const auto& [path, listed] : next) {
        ReadTree(path, listed);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_cancelled)
            break;
    }
    if (pushed)
        m_path.pop_back();
}

}  // namespace ornivo
