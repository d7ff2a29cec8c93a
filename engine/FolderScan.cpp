// Folder scans for the walk, made on the walk's thread or ahead of it on a second one.
#include "engine/FolderScan.h"

#include "engine/FolderWalk.h"
#include "engine/Patterns.h"
#include "engine/SortOrder.h"
#include "platform/Collation.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>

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
// Open folders the readers hold at once: the readers work on many subtrees side by side.
constexpr std::size_t kMaxHeldFolders = 256;
// A walk waiting for its next folder looks up this often: at the host (progress, messages,
// a stop), and at a folder that became ready without a wake-up.
constexpr std::chrono::milliseconds kWaitSlice(20);
// Folders of fewer entries than this grow their buffers as they are read (few copies).
constexpr std::size_t kReserveFromHintAt = 8192;
// Shown for a file whose size could not be read: short, and no byte count can look like it.
constexpr const char16_t* kUnknownSizeText = u"?";

template <typename Entry>
FileTime ChosenTime(const Entry& e, int dateKind)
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

// The size and date bounds, when any are set.
bool FilterKeeps(const ScanContext& c, const DirEntry& e)
{
    return !c.hooks || !c.hooks->Filter.Active()
           || c.hooks->Filter.Wants(e.Size, ChosenTime(e, c.o.DateKind));
}

// The order of a folder's entries when it is not the name order.
const ListOrder* FactOrder(const ScanContext& c)
{
    return c.hooks && !c.hooks->Order.IsNameOrder() ? &c.hooks->Order : nullptr;
}

// Subfolders by date or extension, or by name backwards; by size the walk orders them once
// their totals are known, and reads them in name order.
void OrderSubfolders(const ScanContext& c, FolderScan& s, platform::SortCollator& collator)
{
    const ListOrder* order = FactOrder(c);
    if (!order || order->ByTotals())
        return;
    s.FactOrdered = true;
    if (order->By == ListOrder::kName)
    {
        std::reverse(s.SubOrder.begin(), s.SubOrder.end());
        return;
    }
    std::vector<OrderFacts> facts;
    facts.reserve(s.Subs.size());
    for (std::size_t k = 0; k < s.Subs.size(); ++k)
    {
        const QStringView text = s.View(s.Subs[k]);
        facts.push_back({text, text.mid(text.lastIndexOf(QLatin1Char('/')) + 1), 0,
                         ChosenTime(s.SubInfo[k].Own, c.o.DateKind)});
    }
    SortByFacts(*order, facts, collator, s.SubOrder);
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

// Into `order`, keeping its memory: the scan's buffers are handed between threads and reused.
void Sort(const FolderScan& s, const std::vector<FolderScan::Span>& spans,
          platform::SortCollator& collator, std::vector<std::uint32_t>& order)
{
    std::vector<QStringView> views;
    views.reserve(spans.size());
    for (FolderScan::Span span : spans)
        views.push_back(s.View(span));
    const std::vector<std::uint32_t> sorted = collator.SortedOrder(views);
    order.assign(sorted.begin(), sorted.end());
}

ByteTotal KnownTotal(const std::vector<std::uint64_t>& sizes)
{
    ByteTotal total = 0;
    for (std::uint64_t size : sizes)
        if (size != platform::kUnknownSize)
            total += size;
    return total;
}

// The stats of a large folder's remaining entries, in blocks taken in turn by this thread and
// c.statHelpers pool threads: one folder of many files no longer waits for one core or one
// request at a time. A reader told to stop leaves the rest undone; its scan is not used.
std::size_t SpreadStats(platform::DirScan& scan, const ScanContext& c)
{
    const std::size_t count = scan.ReadRestDeferred(c.cancelled);
    if (count == 0)
        return 0;
    const std::size_t block = std::clamp<std::size_t>(c.splitStatsAt / 8, 1, 512);
    std::atomic<std::size_t> next = 0;
    const auto work = [&]
    {
        for (;;)
        {
            if (c.cancelled && c.cancelled->load(std::memory_order_relaxed))
                return;
            const std::size_t begin = next.fetch_add(block);
            if (begin >= count)
                return;
            scan.StatDeferred(begin, std::min(count, begin + block));
        }
    };
    const std::size_t helpers = std::min(c.statHelpers, (count - 1) / block);
    if (c.spreader)
    {
        c.spreader->Spread(work, helpers);
        return count;
    }
    TaskGroup group;
    for (std::size_t i = 0; i < helpers; ++i)
        if (!group.TryRun(work))
            break; // no thread to be had: the others, this one at least, do the work
    work();
    group.Wait();
    return count;
}

// Room for `more` entries like those read so far, taken at once: growing a huge folder's
// buffers by doubling would copy them and fault in every new copy. Room never written costs
// no memory.
void ReserveForMore(FolderScan& s, std::size_t read, std::size_t more, const ScanContext& c)
{
    const std::size_t total = read + more;
    s.Kinds.reserve(total);
    s.Pending.reserve(total);
    if (c.o.FolderInfo)
        s.Sizes.reserve(total);
    const std::size_t perEntry = read > 0 ? s.Text.size() / read : 24;
    s.Text.reserve(s.Text.size() + more * (perEntry + perEntry / 2 + 16));
    if (c.hooks && c.hooks->Record)
    {
        s.Records.reserve(total);
        const std::size_t perName = read > 0 ? s.RecordNames.size() / read : 24;
        s.RecordNames.reserve(s.RecordNames.size() + more * (perName + perName / 2 + 16));
    }
}

} // namespace

bool ScanContext::DepthListed(std::size_t depth) const
{
    return !hooks || hooks->MaxDepth < 0 || depth <= std::size_t(hooks->MaxDepth);
}

bool ScanContext::SizesTotalled() const
{
    return o.FolderInfo || (hooks && hooks->Order.ByTotals());
}

FolderScan ScanFolder(const ScanContext& c, const QString& folder, bool Listed,
                      const std::vector<platform::FolderId>& openPath,
                      const filter::PruneRules::Folder* above, platform::SortCollator& collator,
                      bool finishFiles)
{
    int openError = 0;
    std::unique_ptr<platform::DirScan> scan = c.fs.OpenFolder(folder, c.needs, &openError);
    FolderScan s;
    ScanOpenedFolderInto(s, c, scan.get(), openError, folder, Listed, openPath, above, collator,
                         finishFiles);
    return s;
}

void FolderScan::Clear()
{
    Pushed = false;
    Rules.reset();
    Repeat = false;
    Error = 0;
    Id = {};
    Kinds.clear();
    Sizes.clear();
    Text.clear();
    Subs.clear();
    SubInfo.clear();
    Files.clear();
    Pending.clear();
    Records.clear();
    RecordNames.clear();
    FileErrors.clear();
    SubOrder.clear();
    FileOrder.clear();
    FactOrdered = false;
    SubCount = FileCount = 0;
    OwnTotal = 0;
}

void ScanOpenedFolderInto(FolderScan& s, const ScanContext& c, platform::DirScan* scan,
                          int openError, const QString& folder, bool Listed,
                          const std::vector<platform::FolderId>& openPath,
                          const filter::PruneRules::Folder* above, platform::SortCollator& collator,
                          bool finishFiles)
{
    const TBuildOptions& o = c.o;
    s.Clear();
    if (!scan)
    {
        s.Error = openError != 0 ? openError : EIO;
        return;
    }
    if (std::find(openPath.begin(), openPath.end(), scan->Id()) != openPath.end())
        return;
    // Every folder entered is on the target's device, so any one on the path stands for it.
    if (c.hooks && c.hooks->OneFileSystem && !openPath.empty()
        && scan->Id().Device != openPath.front().Device)
        return;
    s.Pushed = true;
    s.Id = scan->Id();
    const QString path = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const bool filesListed = Listed && !o.OnlyFolderNames;
    // The folder's rules are made from its parent's once it is open, so a folder that cannot
    // be read has none of its ignore files read either.
    // A reader told to stop leaves before its next request: on a slow mount each entry may be
    // one, and so is each ignore file and the first read of the folder.
    const auto stopped = [&c]
    { return c.cancelled && c.cancelled->load(std::memory_order_relaxed); };
    const filter::PruneRules* prune = c.hooks ? c.hooks->Prune.get() : nullptr;
    if (prune && !stopped())
        s.Rules = prune->Enter(above, folder);
    const bool records = c.hooks && c.hooks->Record;
    const bool fileErrors = c.hooks && c.hooks->FileError;
    const bool totalled = c.SizesTotalled();
    // A huge folder: room for all its entries at once, not grown (and copied) a doubling at a
    // time.
    if (const std::size_t hint = scan->EntriesHint(); hint >= kReserveFromHintAt)
        ReserveForMore(s, 0, hint, c);
    DirEntry e;
    std::size_t read = 0;
    // Where every stat is a request, all are spread from the first entry on: one made alone
    // first would hold the folder up by a request.
    if (c.splitStatsAt <= 1 && !stopped())
        ReserveForMore(s, 0, SpreadStats(*scan, c), c);
    while (!stopped() && scan->Next(e))
    {
        if (++read == c.splitStatsAt && c.splitStatsAt > 1 && !stopped())
            ReserveForMore(s, read, SpreadStats(*scan, c), c);
        const bool excluded = Excluded(e, o);
        if (e.IsDirectory())
        {
            if (IsDotEntry(e.Name))
            {
                s.Kinds.push_back(FolderScan::kDots);
                continue;
            }
            if (prune && prune->Pruned(*s.Rules, e.Name, true))
                continue;
            const bool web = !excluded && o.IncludeWebFolders && IsWebFilesFolder(e.Name);
            const bool listed = Listed && !excluded;
            s.Subs.push_back(AppendSubText(s.Text, listed, path, e.Name));
            s.SubInfo.push_back({listed, web, RecordFacts::Of(e)});
            s.Kinds.push_back(FolderScan::kSub);
            continue;
        }
        if (prune && prune->Pruned(*s.Rules, e.Name, false))
            continue;
        if (totalled)
            s.Sizes.push_back(e.Size);
        if (filesListed && !excluded && IsWanted(e.Name, o) && FilterKeeps(c, e))
        {
            s.Pending.push_back({AppendName(s.Text, e.Name), e.Size, ChosenTime(e, o.DateKind)});
            if (records)
            {
                const std::size_t at = s.RecordNames.size();
                AppendText(s.RecordNames, e.Name);
                s.Records.push_back({{std::uint32_t(at), std::uint32_t(s.RecordNames.size() - at)},
                                     RecordFacts::Of(e)});
            }
            s.Kinds.push_back(FolderScan::kListedFile);
        }
        else
        {
            s.Kinds.push_back(FolderScan::kOtherFile);
        }
        if (e.Error != 0 && fileErrors)
            s.FileErrors.push_back({std::uint32_t(s.Kinds.size() - 1), e.Error, e.Name});
    }
    // A cancelled read-ahead's scan is never used: a huge folder's sort would only hold up the
    // stop.
    if (stopped())
        return;
    s.Error = scan->Error();
    s.OwnTotal = KnownTotal(s.Sizes);
    s.SubCount = o.FolderInfo ? qsizetype(s.Subs.size()) : 0;
    s.FileCount = qsizetype(s.Sizes.size());
    Sort(s, s.Subs, collator, s.SubOrder);
    OrderSubfolders(c, s, collator);
    if (finishFiles)
        s.FinishFiles(c, collator);
}

void FolderScan::FinishFiles(const ScanContext& c, platform::SortCollator& collator)
{
    const TBuildOptions& o = c.o;
    if (Pending.empty())
        return;
    Files.reserve(Pending.size());
    // Orders that weigh facts are made while the names and facts are at hand (a large folder
    // lets its names go below).
    const ListOrder* order = FactOrder(c);
    const bool byFacts = order && order->By != ListOrder::kName;
    if (byFacts)
    {
        std::vector<OrderFacts> facts;
        facts.reserve(Pending.size());
        for (const FileFacts& f : Pending)
        {
            const QStringView name = View(f.Name);
            facts.push_back({name, name, f.Size, f.Time});
        }
        SortByFacts(*order, facts, collator, FileOrder);
        FactOrdered = true;
    }
    if (!o.ShowSize && !o.ShowDate)
    {
        for (const FileFacts& f : Pending)
            Files.push_back(f.Name);
    }
    else
    {
        // A large folder's lines go to a buffer of their own, given its room at once: growing
        // by doubling would copy the texts and hold the old and the new buffer together, and
        // the names it was made from are let go once made (the folder's subfolder texts move
        // along). Room never written costs no memory.
        const bool large = Pending.size() >= c.splitStatsAt;
        std::u16string fresh;
        std::u16string& out = large ? fresh : Text;
        if (large)
        {
            std::size_t room = 0;
            for (const Span& sub : Subs)
                room += sub.Length;
            for (const FileFacts& f : Pending)
                room += f.Name.Length + 3 + 2 * kMaxSizeDateText;
            out.reserve(room);
            for (Span& sub : Subs)
            {
                const std::size_t begin = out.size();
                out.append(Text, sub.Begin, sub.Length);
                sub.Begin = std::uint32_t(begin);
            }
        }
        char16_t buffer[kMaxSizeDateText];
        for (const FileFacts& f : Pending)
        {
            const std::size_t begin = out.size();
            out.append(Text, f.Name.Begin, f.Name.Length);
            if (o.ShowSize)
            {
                out += u"  ";
                if (f.Size == platform::kUnknownSize)
                    out += kUnknownSizeText;
                else
                    out.append(buffer, WriteSizeText(buffer, f.Size, c.env));
            }
            if (o.ShowDate)
            {
                out += o.ShowSize ? u" " : u"   ";
                out.append(buffer, WriteFileTimeText(buffer, f.Time, c.env));
            }
            Files.push_back({std::uint32_t(begin), std::uint32_t(out.size() - begin)});
        }
        if (large)
            Text.swap(fresh);
    }
    Pending.clear();
    if (Pending.capacity() > ScanContext::kSplitStatsAt)
        Pending = std::vector<FileFacts>(); // a huge folder's facts: not kept for the walk's length
    if (byFacts)
        return;
    Sort(*this, Files, collator, FileOrder);
    if (order)
    {
        std::reverse(FileOrder.begin(), FileOrder.end());
        FactOrdered = true;
    }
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
    if (!Records.empty())
        Records.resize(files);
    SubCount = FileCount = 0;
    OwnTotal = 0;
    if (counted)
    {
        Sizes.resize(others);
        SubCount = qsizetype(subs);
        FileCount = qsizetype(others);
        OwnTotal = KnownTotal(Sizes);
    }
    if (FactOrdered)
    {
        // The kept entries in the order they had: an order's restriction to them.
        std::erase_if(SubOrder, [&](std::uint32_t k) { return k >= subs; });
        std::erase_if(FileOrder, [&](std::uint32_t k) { return k >= files; });
        return;
    }
    Sort(*this, Subs, collator, SubOrder);
    Sort(*this, Files, collator, FileOrder);
}

// One folder of the tree the readers know of. A node's children are made when it is scanned;
// the walk frees a node once it has taken the node's whole subtree.
struct ReadAhead::Node
{
    Node* Parent = nullptr;
    std::uint32_t Index = 0; // among the parent's children, in walk order
    int Maker = -1;          // the reader that made it (-1: the walk's thread)
    std::size_t Depth = 0;
    QString Path;
    QString Name; // the last part of Path (for opening below the open parent)
    bool Listed = true;
    // The parent's open folder, while its subfolders are being opened (null: open by path).
    std::shared_ptr<platform::DirScan> ParentDir;
    bool Ready = false;
    bool Pushed = false; // kept here: Scan leaves with the walk while the subtree is read
    filter::PruneRules::FolderRef Rules; // the same
    platform::FolderId Id;
    FolderScan Scan;
    std::vector<std::unique_ptr<Node>> Children;
};

// Pre-order: compare the paths of indices from the root.
bool ReadAhead::Earlier::operator()(const Node* a, const Node* b) const
{
    while (a->Depth > b->Depth)
    {
        if (a->Parent == b)
            return false; // b is a's ancestor
        a = a->Parent;
    }
    while (b->Depth > a->Depth)
    {
        if (b->Parent == a)
            return true;
        b = b->Parent;
    }
    if (a == b)
        return false;
    while (a->Parent != b->Parent)
    {
        a = a->Parent;
        b = b->Parent;
    }
    return a->Index < b->Index;
}

namespace
{

// The hooks as the readers use them: whether a record or a file error is wanted, never a call.
std::unique_ptr<WalkHooks> ReaderHooks(const WalkHooks* hooks)
{
    if (!hooks)
        return nullptr;
    auto copy = std::make_unique<WalkHooks>(*hooks);
    copy->ReadError = nullptr;
    if (copy->Record)
        copy->Record = [](const WalkRecord&) {};
    if (copy->FileError)
        copy->FileError = [](const QString&, int) {};
    return copy;
}

ScanContext Rebound(const ScanContext& c, const TBuildOptions& o, const TextEnv& env,
                    const WalkHooks* hooks)
{
    ScanContext r{o, env, c.needs, c.fs, c.cancelled, hooks};
    r.splitStatsAt = c.splitStatsAt;
    r.statHelpers = c.statHelpers;
    r.eagerWake = c.eagerWake;
    r.spreader = nullptr; // set by the read-ahead to itself
    return r;
}

} // namespace

std::shared_ptr<ReadAhead> ReadAhead::Start(const ScanContext& c, const QString& root, bool Listed,
                                            int threads)
{
    std::shared_ptr<ReadAhead> readAhead(new ReadAhead(c, root, Listed));
    readAhead->StartReaders(threads);
    return readAhead;
}

ReadAhead::ReadAhead(const ScanContext& c, const QString& root, bool Listed)
    : m_options(c.o)
    , m_env(c.env)
    , m_hooks(ReaderHooks(c.hooks))
    , m_context(Rebound(c, m_options, m_env, m_hooks.get()))
    , m_root(std::make_unique<Node>())
{
    m_context.cancelled = &m_cancelled;
    if (m_context.eagerWake)
        m_context.spreader = this;
    m_root->Path = root;
    m_root->Listed = Listed;
    m_pending.insert(m_root.get());
    m_next = m_root.get();
}

void ReadAhead::StartReaders(int threads)
{
    // Counted before any starts: a reader that finishes a small tree at once counts itself out.
    const int count = std::max(1, threads);
    m_running = count;
    m_passed.resize(std::size_t(count));
    for (int i = 0; i < count; ++i)
    {
        if (ThreadPool::Shared().TryRun([self = shared_from_this(), i] { self->Run(i); }))
            continue;
        // No thread to be had: fewer readers; with none, the walk reads on its own.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running -= count - i;
        if (m_running == 0)
            m_walker.notify_all();
        break;
    }
}

// Runs once no reader is left: the walk's Cancel waited for them, or the last one has ended.
ReadAhead::~ReadAhead()
{
    m_root.reset(); // while the count of held folders, which the nodes' deleters lower, lives
    m_passed.clear();
}

void ReadAhead::Cancel()
{
    Abandon();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_walker.wait(lock, [this] { return m_running == 0; });
}

void ReadAhead::Abandon()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelled = true;
    }
    m_readers.notify_all();
}

ReadAhead::Taken ReadAhead::Take(FolderScan& scan, const std::function<bool()>& stopWaiting)
{
    std::vector<std::unique_ptr<Node>> done; // freed after the lock is let go
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_next && !m_next->Ready && m_running > 0)
    {
        m_walkerWaiting = true;
        const std::cv_status woken = m_walker.wait_for(lock, kWaitSlice);
        m_walkerWaiting = false;
        if (woken == std::cv_status::timeout && stopWaiting && m_next && !m_next->Ready)
        {
            lock.unlock();
            const bool stop = stopWaiting();
            lock.lock();
            if (stop)
                return Taken::kStopped;
        }
    }
    if (!m_next || !m_next->Ready)
        return Taken::kRanOut;
    Node* taken = m_next;
    scan = std::move(taken->Scan);
    m_aheadEntries -= scan.Kinds.size();
    --m_aheadFolders;
    Advance(taken, done);
    if (m_running > 0)
    {
        for (std::unique_ptr<Node>& node : done)
            if (node->Maker >= 0)
                m_passed[std::size_t(node->Maker)].push_back(std::move(node));
    }
    // Waiting readers are woken once half the bound is free (fewer switches between threads),
    // or when the folder the walk wants next waits for them.
    if (m_aheadEntries <= kMaxQueuedEntries / 2 && m_aheadFolders <= kMaxQueuedFolders / 2)
        WakeReaders(m_pending.size());
    else if (m_next && !m_pending.empty() && *m_pending.begin() == m_next)
        WakeReaders(1);
    return Taken::kScan;
}

// The folder after `taken` in walk order; nodes whose subtrees the walk has passed go to `done`.
void ReadAhead::Advance(Node* taken, std::vector<std::unique_ptr<Node>>& done)
{
    if (!taken->Children.empty())
    {
        m_next = taken->Children.front().get();
        return;
    }
    Node* n = taken;
    while (Node* parent = n->Parent)
    {
        const std::uint32_t next = n->Index + 1;
        done.push_back(std::move(parent->Children[n->Index]));
        if (next < parent->Children.size())
        {
            m_next = parent->Children[next].get();
            return;
        }
        n = parent;
    }
    m_next = nullptr;
}

void ReadAhead::GiveBack(FolderScan&& scan)
{
    // Buffers of huge folders are let go: kept, they would hold their peak for the whole walk.
    constexpr std::size_t kMaxSpares = 64;
    constexpr std::size_t kMaxKeptText = 1 << 16;
    if (scan.Text.capacity() > kMaxKeptText || scan.Kinds.capacity() > kMaxKeptText / 8
        || scan.RecordNames.capacity() > kMaxKeptText)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_spare.size() < kMaxSpares)
        m_spare.push_back(std::move(scan));
}

void ReadAhead::ScanNode(Node& n, int reader, platform::SortCollator& collator, FolderScan& s)
{
    // Ancestors stay until their subtrees are taken, and their fields were set before this node
    // was handed out (under the lock), so reading them here needs no lock.
    std::vector<platform::FolderId> openPath;
    for (const Node* a = n.Parent; a; a = a->Parent)
        if (a->Pushed)
            openPath.push_back(a->Id);
    if (m_cancelled.load(std::memory_order_relaxed))
        return; // not handed over: no request more
    int openError = 0;
    std::unique_ptr<platform::DirScan> dir =
        n.ParentDir
            ? m_context.fs.OpenSubfolder(*n.ParentDir, n.Name, n.Path, m_context.needs, &openError)
            : m_context.fs.OpenFolder(n.Path, m_context.needs, &openError);
    n.ParentDir.reset();
    if (m_cancelled.load(std::memory_order_relaxed))
        return; // answered after a stop: nothing more is asked
    ScanOpenedFolderInto(s, m_context, dir.get(), openError, n.Path, n.Listed, openPath,
                         n.Parent ? n.Parent->Rules.get() : nullptr, collator, true);
    n.Pushed = s.Pushed;
    n.Rules = s.Rules;
    n.Id = s.Id;
    if (m_context.needs.FollowLinks && s.Pushed)
    {
        // Links may lead to one folder many times: its subtree is read once, for the first
        // scan to claim it (the walk enters it once, in its own order).
        std::lock_guard<std::mutex> lock(m_claimMutex);
        if (!m_claimed.insert({s.Id.Device, s.Id.Inode}).second)
        {
            s.Repeat = true;
            return;
        }
    }
    if (!m_context.o.IncludeSubfolders || !s.Pushed || s.SubOrder.empty()
        || !m_context.DepthWalked(n.Depth + 1))
        return;
    const bool listable = m_context.DepthListed(n.Depth + 1);
    // Subfolders are opened by name below this folder while it stays open; past the bounds
    // (depth, or how many are held at once) they are opened by their whole path.
    std::shared_ptr<platform::DirScan> held;
    if (n.Depth < kMaxHeldDepth && m_heldFolders.load(std::memory_order_relaxed) < kMaxHeldFolders)
    {
        ++m_heldFolders;
        held = std::shared_ptr<platform::DirScan>(dir.release(),
                                                  [this](platform::DirScan* d)
                                                  {
                                                      delete d;
                                                      --m_heldFolders;
                                                  });
    }
    const qsizetype nameAt = n.Path.size() + (n.Path.endsWith(QLatin1Char('/')) ? 0 : 1);
    n.Children.reserve(s.SubOrder.size());
    for (std::uint32_t k : s.SubOrder)
    {
        auto child = std::make_unique<Node>();
        child->Parent = &n;
        child->Maker = reader;
        child->Index = std::uint32_t(n.Children.size());
        child->Depth = n.Depth + 1;
        child->Path = s.SubPath(k);
        child->Listed = s.SubInfo[k].Listed && listable;
        if (held)
        {
            child->Name = child->Path.mid(nameAt);
            child->ParentDir = held;
        }
        n.Children.push_back(std::move(child));
    }
}

// As many waiting readers as there are folders for them, and no more: with dozens of readers
// on a slow mount, waking all of them for each folder costs more processor time than the walk.
void ReadAhead::WakeReaders(std::size_t folders)
{
    const std::size_t n = std::min(folders, std::size_t(std::max(0, m_readersWaiting)));
    for (std::size_t i = 0; i < n; ++i)
        m_readers.notify_one();
}

bool ReadAhead::HasRoom() const
{
    return m_aheadEntries < kMaxQueuedEntries && m_aheadFolders < kMaxQueuedFolders;
}

// A waiting walk is woken once its folder is ready and a batch has gathered behind it (a
// wake-up per folder would cost more than the folder), or nothing more will come soon.
void ReadAhead::WakeWalkerIfDue()
{
    if (!m_walkerWaiting || !m_next || !m_next->Ready)
        return;
    if (m_context.eagerWake || m_aheadEntries >= kWakeEntries || m_aheadFolders >= kWakeFolders
        || !HasRoom() || (m_pending.empty() && m_scanning == 0))
        m_walker.notify_one();
}

struct ReadAhead::StatJob
{
    const std::function<void()>* Work;
    std::size_t Wanted; // helpers still to join
    std::size_t Running = 0;
};

void ReadAhead::Spread(const std::function<void()>& work, std::size_t helpers)
{
    StatJob job{&work, helpers};
    std::unique_lock<std::mutex> lock(m_mutex);
    if (helpers > 0)
    {
        m_statJobs.push_back(&job);
        WakeReaders(helpers);
    }
    lock.unlock();
    work();
    lock.lock();
    // No one joins once this thread is through: what is left of the work is taken already.
    std::erase(m_statJobs, &job);
    m_statsEnded.wait(lock, [&job] { return job.Running == 0; });
}

// Joins the first folder's stats that want a helper, if any (called and returning locked).
bool ReadAhead::HelpWithStats(std::unique_lock<std::mutex>& lock)
{
    if (m_statJobs.empty())
        return false;
    StatJob* job = m_statJobs.front();
    ++job->Running;
    if (--job->Wanted == 0)
        m_statJobs.erase(m_statJobs.begin());
    lock.unlock();
    (*job->Work)();
    lock.lock();
    if (--job->Running == 0)
        m_statsEnded.notify_all();
    return true;
}

void ReadAhead::Run(int reader)
{
    platform::SortCollator collator;
    collator.SetNumeric(m_context.hooks && m_context.hooks->Order.Natural);
    std::vector<std::unique_ptr<Node>> passed; // declared first: freed after the lock is let go
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_cancelled)
    {
        if (!m_passed[std::size_t(reader)].empty())
        {
            passed.swap(m_passed[std::size_t(reader)]);
            lock.unlock();
            passed.clear();
            lock.lock();
            continue;
        }
        // Stats first: they finish folders already begun, the walk's next one among them.
        if (HelpWithStats(lock))
            continue;
        // The first pending folder in walk order; past the bound only the one the walk needs.
        Node* n = nullptr;
        if (!m_pending.empty() && (HasRoom() || *m_pending.begin() == m_next))
            n = *m_pending.begin();
        if (!n)
        {
            if (m_pending.empty() && m_scanning == 0)
                break; // the whole tree is read
            WakeWalkerIfDue();
            ++m_readersWaiting;
            m_readers.wait(lock);
            --m_readersWaiting;
            continue;
        }
        m_pending.erase(m_pending.begin());
        ++m_scanning;
        FolderScan s;
        if (!m_spare.empty())
        {
            s = std::move(m_spare.back());
            m_spare.pop_back();
        }
        lock.unlock();
        ScanNode(*n, reader, collator, s);
        lock.lock();
        --m_scanning;
        if (m_cancelled)
            break; // perhaps cut short: never handed over
        m_aheadEntries += s.Kinds.size();
        ++m_aheadFolders;
        n->Scan = std::move(s);
        n->Ready = true;
        for (const std::unique_ptr<Node>& child : n->Children)
            m_pending.insert(child.get());
        if (m_pending.empty() && m_scanning == 0)
            m_readers.notify_all(); // the whole tree is read: every reader ends
        else if (!n->Children.empty())
            WakeReaders(n->Children.size() - 1); // this reader takes one itself
        WakeWalkerIfDue();
    }
    passed.swap(m_passed[std::size_t(reader)]); // freed once the lock is let go
    if (--m_running == 0)
        m_walker.notify_all();
    m_readers.notify_all();
}

} // namespace ornivo
