// Folder scans for the walk, made on the walk's thread or ahead of it on a second one.
#include "engine/FolderScan.h"

#include "engine/FolderWalk.h"
#include "engine/Patterns.h"
#include "platform/Collation.h"

#include <algorithm>

namespace ornivo
{

using platform::DirEntry;

namespace
{

// Bounds of the read-ahead queue: enough to ride over a large folder, small next to the
// listing itself.
constexpr std::size_t kMaxQueuedEntries = 32768;
constexpr std::size_t kMaxQueuedFolders = 4096;
// A waiting walk is woken only once this much is queued: a wake-up per folder would cost
// more than the folder.
constexpr std::size_t kWakeEntries = 2048;
constexpr std::size_t kWakeFolders = 64;
// Open folders the reader keeps for looking up their subfolders: far below the usual limit of
// 1024 open files, and deeper trees are rare.
constexpr std::size_t kMaxHeldDepth = 128;
// Shown for a file whose size could not be read: short, and no byte count can look like it.
constexpr const char16_t* kUnknownSizeText = u"?";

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

void AppendText(std::u16string& text, QStringView part)
{
    text.append(reinterpret_cast<const char16_t*>(part.utf16()), std::size_t(part.size()));
}

FolderScan::Span AppendName(std::u16string& text, const QString& name)
{
    const std::size_t begin = text.size();
    AppendText(text, platform::DisplayName(name));
    return {std::uint32_t(begin), std::uint32_t(text.size() - begin)};
}

FolderScan::Span AppendSubText(std::u16string& text, bool listed, const QString& path,
                               const QString& name)
{
    const std::size_t begin = text.size();
    if (!listed)
        text += u'-';
    AppendText(text, path);
    AppendText(text, name);
    return {std::uint32_t(begin), std::uint32_t(text.size() - begin)};
}

std::vector<std::uint32_t> Sorted(const FolderScan& s, const std::vector<FolderScan::Span>& spans,
                                  platform::SortCollator& collator)
{
    std::vector<QStringView> views;
    views.reserve(spans.size());
    for (FolderScan::Span span : spans)
        views.push_back(s.View(span));
    return collator.SortedOrder(views);
}

ByteTotal KnownTotal(const std::vector<std::uint64_t>& sizes)
{
    ByteTotal total = 0;
    for (std::uint64_t size : sizes)
        if (size != platform::kUnknownSize)
            total += size;
    return total;
}

} // namespace

FolderScan ScanFolder(const ScanContext& c, const QString& folder, bool Listed,
                      const std::vector<platform::FolderId>& openPath,
                      platform::SortCollator& collator, bool finishFiles)
{
    std::unique_ptr<platform::DirScan> scan = c.fs.OpenFolder(folder, c.needs);
    return ScanOpenedFolder(c, scan.get(), folder, Listed, openPath, collator, finishFiles);
}

FolderScan ScanOpenedFolder(const ScanContext& c, platform::DirScan* scan, const QString& folder,
                            bool Listed, const std::vector<platform::FolderId>& openPath,
                            platform::SortCollator& collator, bool finishFiles)
{
    const TBuildOptions& o = c.o;
    FolderScan s;
    if (!scan || std::find(openPath.begin(), openPath.end(), scan->Id()) != openPath.end())
        return s;
    s.Pushed = true;
    s.Id = scan->Id();
    const QString path = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const bool filesListed = Listed && !o.OnlyFolderNames;
    DirEntry e;
    while (scan->Next(e))
    {
        const bool excluded = Excluded(e, o);
        if (e.IsDirectory())
        {
            if (IsDotEntry(e.Name))
            {
                s.Kinds.push_back(FolderScan::kDots);
                continue;
            }
            const bool web = !excluded && o.IncludeWebFolders && IsWebFilesFolder(e.Name);
            const bool listed = Listed && !excluded;
            s.Subs.push_back(AppendSubText(s.Text, listed, path, e.Name));
            s.SubInfo.push_back({listed, web, e.CreationTime});
            s.Kinds.push_back(FolderScan::kSub);
            continue;
        }
        if (o.FolderInfo)
            s.Sizes.push_back(e.Size);
        if (filesListed && !excluded && IsWanted(e.Name, o))
        {
            s.Pending.push_back({AppendName(s.Text, e.Name), e.Size, ChosenTime(e, o.DateKind)});
            s.Kinds.push_back(FolderScan::kListedFile);
        }
        else
        {
            s.Kinds.push_back(FolderScan::kOtherFile);
        }
    }
    s.OwnTotal = KnownTotal(s.Sizes);
    s.SubCount = o.FolderInfo ? qsizetype(s.Subs.size()) : 0;
    s.FileCount = qsizetype(s.Sizes.size());
    s.SubOrder = Sorted(s, s.Subs, collator);
    if (finishFiles)
        s.FinishFiles(o, c.env, collator);
    return s;
}

void FolderScan::FinishFiles(const TBuildOptions& o, const TextEnv& env,
                             platform::SortCollator& collator)
{
    if (Pending.empty())
        return;
    Files.reserve(Pending.size());
    char16_t buffer[kMaxSizeDateText];
    for (const FileFacts& f : Pending)
    {
        if (!o.ShowSize && !o.ShowDate)
        {
            Files.push_back(f.Name);
            continue;
        }
        const std::size_t begin = Text.size();
        Text.append(Text, f.Name.Begin, f.Name.Length);
        if (o.ShowSize)
        {
            Text += u"  ";
            if (f.Size == platform::kUnknownSize)
                Text += kUnknownSizeText;
            else
                Text.append(buffer, WriteSizeText(buffer, f.Size, env));
        }
        if (o.ShowDate)
        {
            Text += o.ShowSize ? u" " : u"   ";
            Text.append(buffer, WriteFileTimeText(buffer, f.Time, env));
        }
        Files.push_back({std::uint32_t(begin), std::uint32_t(Text.size() - begin)});
    }
    Pending.clear();
    FileOrder = Sorted(*this, Files, collator);
}

void FolderScan::KeepFirst(std::size_t seen, bool counted, platform::SortCollator& collator)
{
    std::size_t subs = 0;
    std::size_t files = 0;
    std::size_t others = 0;
    for (std::size_t i = 0; i < seen; ++i)
    {
        switch (Kinds[i])
        {
        case kDots:
            break;
        case kSub:
            ++subs;
            break;
        case kListedFile:
            ++files;
            ++others;
            break;
        case kOtherFile:
            ++others;
            break;
        }
    }
    Kinds.resize(seen);
    Subs.resize(subs);
    SubInfo.resize(subs);
    Files.resize(files);
    SubCount = FileCount = 0;
    OwnTotal = 0;
    if (counted)
    {
        Sizes.resize(others);
        SubCount = qsizetype(subs);
        FileCount = qsizetype(others);
        OwnTotal = KnownTotal(Sizes);
    }
    SubOrder = Sorted(*this, Subs, collator);
    FileOrder = Sorted(*this, Files, collator);
}

ReadAhead::ReadAhead(const ScanContext& c, const QString& root, bool Listed)
    : m_context(c)
    , m_collator(std::make_unique<platform::SortCollator>())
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
    while (m_queue.empty() && !m_finished)
    {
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
    if (m_readerWaiting && m_queuedEntries <= kMaxQueuedEntries / 2
        && m_queue.size() <= kMaxQueuedFolders / 2)
        m_changed.notify_all();
    return true;
}

bool ReadAhead::Put(FolderScan&& scan)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A folder larger than the whole bound still goes in once the queue is empty.
    while (!m_cancelled && !m_queue.empty()
           && (m_queuedEntries >= kMaxQueuedEntries || m_queue.size() >= kMaxQueuedFolders))
    {
        m_readerWaiting = true;
        m_changed.wait(lock);
        m_readerWaiting = false;
    }
    if (m_cancelled)
        return false;
    m_queuedEntries += scan.Kinds.size();
    m_queue.push_back(std::move(scan));
    if (m_walkerWaiting && (m_queuedEntries >= kWakeEntries || m_queue.size() >= kWakeFolders))
        m_changed.notify_all();
    return true;
}

void ReadAhead::Run(const QString& root, bool Listed)
{
    ReadTree(nullptr, QString(), root, Listed, 0);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finished = true;
    m_changed.notify_all();
}

// Pre-order, subfolders in sorted order: the order in which the walk enters them. A folder stays
// open while its subtree is read, so each subfolder is looked up by its name alone; the top
// folder (perhaps given as a link) and folders deeper than kMaxHeldDepth are opened by path.
void ReadAhead::ReadTree(const platform::DirScan* parent, const QString& name,
                         const QString& folder, bool Listed, std::size_t depth)
{
    std::unique_ptr<platform::DirScan> dir =
        parent ? m_context.fs.OpenSubfolder(*parent, name, folder, m_context.needs)
               : m_context.fs.OpenFolder(folder, m_context.needs);
    FolderScan s =
        ScanOpenedFolder(m_context, dir.get(), folder, Listed, m_path, *m_collator, false);
    const bool pushed = s.Pushed;
    const platform::FolderId id = s.Id;
    // Where the names begin in the subfolders' paths.
    const qsizetype nameAt = folder.size() + (folder.endsWith(QLatin1Char('/')) ? 0 : 1);
    std::vector<std::pair<QString, bool>> next;
    if (m_context.o.IncludeSubfolders && pushed)
    {
        next.reserve(s.SubOrder.size());
        for (std::uint32_t k : s.SubOrder)
            next.emplace_back(s.SubPath(k), s.SubInfo[k].Listed);
    }
    if (!Put(std::move(s)))
        return;
    if (next.empty() || depth >= kMaxHeldDepth)
        dir.reset(); // no fd held longer than needed
    if (pushed)
        m_path.push_back(id);
    for (const auto& [path, listed] : next)
    {
        if (m_cancelled.load(std::memory_order_relaxed))
            break;
        ReadTree(dir.get(), dir ? path.mid(nameAt) : QString(), path, listed, depth + 1);
    }
    if (pushed)
        m_path.pop_back();
}

} // namespace ornivo
