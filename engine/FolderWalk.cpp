// The folder walk. The tree is drawn with the shared prefix Indent and two repairs that rewrite
// lines already written; the exact characters of every line depend on these mechanics.
#include "engine/FolderWalk.h"

#include "base/ThreadPool.h"

#include "engine/FolderScan.h"
#include "platform/Collation.h"
#include "platform/FileSystem.h"

#include <algorithm>

namespace ornivo
{

using platform::DirEntry;

namespace
{

const QLatin1String kLevel("  |- ");
const QLatin1String kBranch("|- ");
const QLatin1String kLastBranch("*- ");
const QLatin1String kEnd("- ");

// The first n characters; nothing when n is 0 or less (QString::left gives all then).
QString Left(const QString& text, qsizetype n)
{
    return n <= 0 ? QString() : text.left(n);
}

void ReplaceTail(QString& text, qsizetype count, QLatin1String with)
{
    text.replace(std::max<qsizetype>(0, text.size() - count), count, with);
}

QString CountText(qsizetype n, const char* word)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(word)
           + (n >= 2 ? QLatin1String("s") : QLatin1String(""));
}

} // namespace

// What stays the same for every folder of one build.
struct TFolderWalker::Walk
{
    const TBuildOptions& o;
    const TextEnv& env;
    WalkHost& host;
    ScanContext context;
};

bool IsWebFilesFolder(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && LowerText(name.mid(dot)) == QLatin1String(".files"))
        return true;
    return LowerText(name.right(6)) == QLatin1String("_files");
}

TFolderWalker::TFolderWalker(TResultLines& resultLines, platform::FileSystem& fileSystem)
    : m_lines(resultLines)
    , m_fs(fileSystem)
    , m_collator(std::make_unique<platform::SortCollator>())
{
}

TFolderWalker::~TFolderWalker() = default;

QString TFolderWalker::WalkFolder(const QString& folder, bool Listed, const TBuildOptions& options,
                                  const TextEnv& env, WalkHost& host)
{
    platform::EntryNeeds needs;
    needs.Size = options.ShowSize || options.FolderInfo;
    needs.Times = options.ShowDate;
    needs.ReadOnly = options.SkipReadOnly;
    needs.FollowLinks = Hooks.FollowLinks;
    if (Hooks.Record)
        needs.Size = needs.Times = needs.ReadOnly = true;
    needs.Size = needs.Size || Hooks.Filter.BoundsSize() || Hooks.Order.By == ListOrder::kSize;
    needs.Times = needs.Times || Hooks.Filter.BoundsTime() || Hooks.Order.By == ListOrder::kDate;
    m_collator->SetNumeric(Hooks.Order.Natural);
    Walk w{options, env, host, {options, env, needs, m_fs, nullptr, &Hooks}};
    if (SplitStatsAt > 0)
        w.context.splitStatsAt = SplitStatsAt;
    // The target folder's own details, read before the walk reads it, as every other folder's
    // are (by its parent's scan): after a stop on a slow mount no request is left to make.
    RecordFacts own;
    DirEntry read;
    if ((Hooks.Record || options.ShowDate) && m_fs.ReadFolderTimes(folder, read))
        own = RecordFacts::Of(read);
    m_openPath.clear();
    m_rulesPath.clear();
    m_depth = 0;
    m_stopped = false;
    m_entered.clear();
    // The kernel's share of the walk (open, read, stat) and the sorting overlap the layout, and
    // are spread over as many readers as there are cores; where each request waits on a server,
    // over many more, so that many requests are in flight.
    const int cores = ThreadPool::Cores();
    const int asked = ReaderThreads > 0 ? ReaderThreads : Hooks.Threads;
    const bool waits = UseReadAhead && m_fs.WaitsPerRequest(folder);
    int readers = std::clamp(cores, 1, 4);
    if (asked > 0)
        readers = asked;
    else if (waits)
        readers = kWaitingReaders;
    w.context.statHelpers = std::size_t(readers - 1);
    if (waits)
    {
        // Every stat is a request: each folder's are spread from its first entry on, one at a
        // time, so the deepest path of the tree is not held up by stats made in a row.
        w.context.splitStatsAt = 1;
        w.context.needs.CachedDetails = true;
        w.context.eagerWake = true;
    }
    m_leaveReaders = waits && m_fs.Lasting();
    if (UseReadAhead && (asked > 0 || cores > 1 || waits))
        m_readAhead = ReadAhead::Start(w.context, folder, Listed, readers);
    const Outcome r = WalkOne(folder, Listed, w, own);
    EndReadAhead(false);
    return QLatin1String(r.NoWantedFile ? "1" : "0") + TotalDigits(r.Total);
}

FolderScan TFolderWalker::NextScan(const QString& folder, bool Listed, Walk& w, bool& stopped)
{
    FolderScan scan;
    if (m_readAhead)
    {
        const auto stopWaiting = [&w]
        {
            w.host.Waiting();
            return w.host.StopRequested();
        };
        switch (m_readAhead->Take(scan, stopWaiting))
        {
        case ReadAhead::Taken::kScan:
            if (!(scan.Repeat && !EnteredBefore(scan)))
                return scan;
            // Read ahead under another link's claim, but first in walk order: read here.
            EndReadAhead(false);
            break;
        case ReadAhead::Taken::kStopped:
            stopped = true;
            EndReadAhead(true);
            return FolderScan();
        case ReadAhead::Taken::kRanOut:
            break;
        }
    }
    return ScanFolder(w.context, folder, Listed, m_openPath,
                      m_rulesPath.empty() ? nullptr : m_rulesPath.back().get(), *m_collator);
}

// With links followed, whether the scanned folder was entered before in this walk.
bool TFolderWalker::EnteredBefore(const FolderScan& s)
{
    return Hooks.FollowLinks && s.Pushed && m_entered.count({s.Id.Device, s.Id.Inode}) > 0;
}

// One folder: its entries pass the host, then the subfolders are walked, then the heading and
// the file lines are written, each step below in that order.
TFolderWalker::Outcome TFolderWalker::WalkOne(const QString& folder, bool Listed, Walk& w,
                                              const RecordFacts& own)
{
    w.host.ShowCurrentFolder(platform::DisplayName(folder));
    // After a stop the rest is not read: on a slow mount every folder would cost requests.
    bool unread = m_stopped && w.host.StopRequested();
    FolderScan s;
    if (!unread)
        s = NextScan(folder, Listed, w, unread);
    if (unread)
    {
        m_stopped = true;
    }
    else
    {
        if (EnteredBefore(s))
            s.Clear(); // a further link to a folder already entered: listed, not entered
        else if (Hooks.FollowLinks && s.Pushed)
            m_entered.insert({s.Id.Device, s.Id.Inode});
        s.FinishFiles(w.context, *m_collator);
        if (s.Error != 0 && Hooks.ReadError)
            Hooks.ReadError(folder, s.Error);
        PassEntries(s, w);
        if (Hooks.FileError)
            ReportFileErrors(folder, s);
    }

    Outcome out;
    out.NoWantedFile = s.Files.empty();
    const HeadingPlace place = OpenLevel(Listed, w.o);
    const ByteTotal subTotal = WalkSubfolders(s, w, out);
    if (place.MayHead)
        WriteHeading(folder, s, subTotal, own, place, out.NoWantedFile, w);
    // Whether the files get lines (and so records) is settled before the lines change the indent.
    const bool fileRecords = Hooks.Record && HasFileLines(s, Listed, w.o);
    // A large folder's records are made on the output thread beside its lines; with no thread
    // to be had, after them.
    TaskGroup records;
    const bool alongside = fileRecords && s.Files.size() >= RecordsAlongsideAt
                           && records.TryRunOnOutput([&] { RecordFiles(folder, s); });
    WriteFileLines(s, Listed, place.InsertAt, w);
    records.Wait();
    if (fileRecords && !alongside)
        RecordFiles(folder, s);
    CloseLevel();
    out.Total = s.OwnTotal + subTotal;
    if (m_readAhead)
        m_readAhead->GiveBack(std::move(s));
    return out;
}

// Files whose details could not be read, among the entries the walk kept (a stop drops the rest).
void TFolderWalker::ReportFileErrors(const QString& folder, const FolderScan& s)
{
    const QString path = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const FolderScan::EntryError& f : s.FileErrors)
        if (f.At < s.Kinds.size())
            Hooks.FileError(path + f.Name, f.Error);
}

// The host sees every entry, and the stop flag is read before each. A stop keeps only the
// entries seen; from then on the read-ahead's order no longer holds.
void TFolderWalker::PassEntries(FolderScan& s, Walk& w)
{
    std::size_t seen = 0;
    while (seen < s.Kinds.size() && !w.host.StopRequested())
    {
        w.host.StepProgress();
        w.host.ProcessMessages();
        ++seen;
    }
    if (seen < s.Kinds.size())
    {
        m_stopped = true;
        EndReadAhead(true);
        s.KeepFirst(seen, w.o.FolderInfo, *m_collator);
    }
}

// Takes the heading's place before any subfolder line is written, and the sibling state the
// skipped-folder repair needs before the subfolders change it; then enters the next level.
TFolderWalker::HeadingPlace TFolderWalker::OpenLevel(bool Listed, const TBuildOptions& o)
{
    HeadingPlace place;
    place.WasLastSibling = LastSibling;
    place.ParentFileCount = ParentFileCount;
    place.Prefix = Indent.isEmpty() ? QString() : Left(Indent, Indent.size() - 3) + kBranch;
    place.MayHead = Listed && !(!o.IncludeSubfolders && place.Prefix.size() >= 7);
    place.InsertAt = m_lines.Count();
    if (place.MayHead && !NaiveHeadingInsert)
        place.InsertAt = m_lines.OpenSlot();
    Indent += kLevel;
    return place;
}

// Walks the subfolders in sorted order; returns their total, web-files folders left out. Without
// IncludeSubfolders only the sibling state moves.
ByteTotal TFolderWalker::WalkSubfolders(const FolderScan& s, Walk& w, Outcome& out)
{
    const TBuildOptions& o = w.o;
    const std::vector<std::uint32_t>& subOrder = s.SubOrder;
    ByteTotal subTotal = 0;
    const bool subsWalked = w.context.DepthWalked(m_depth + 1);
    const bool subsListable = w.context.DepthListed(m_depth + 1);
    if (s.Pushed)
        m_openPath.push_back(s.Id);
    m_rulesPath.push_back(s.Rules);
    // By size every subfolder is laid out as one that has siblings after it; once all are
    // done their lines are reordered and the new last one finished (see FinishByTotals).
    const bool byTotals = Hooks.Order.ByTotals() && o.IncludeSubfolders && subsWalked;
    std::vector<SubBlock> blocks;
    const int firstLine = m_lines.Count();
    const qsizetype column = Indent.size() - 3; // this level's bar in the subfolders' lines
    for (std::size_t i = 0; i < subOrder.size(); ++i)
    {
        LastSibling = i + 1 == subOrder.size() && !byTotals;
        ParentFileCount = int(s.Files.size());
        if (!o.IncludeSubfolders || !subsWalked)
            continue;
        if (LastSibling && s.Files.empty())
            ReplaceTail(Indent, 3, QLatin1String("   "));
        else
            ReplaceTail(Indent, 2, QLatin1String("  "));
        const std::uint32_t k = subOrder[i];
        ++m_depth;
        const int before = m_lines.Count();
        const bool listed = s.SubInfo[k].Listed && subsListable;
        const Outcome r = WalkOne(s.SubPath(k), listed, w, s.SubInfo[k].Own);
        if (byTotals)
            blocks.push_back({m_lines.Count() - before, r.Total,
                              listed && o.SkipEmptyFolders && r.NoWantedFile});
        --m_depth;
        if (!r.NoWantedFile)
            out.NoWantedFile = false;
        if (!s.SubInfo[k].Web)
            subTotal += r.Total;
    }
    if (s.Pushed)
        m_openPath.pop_back();
    if (byTotals && !blocks.empty())
    {
        FinishByTotals(blocks, firstLine, column, s.Files.empty());
        LastSibling = true;
    }
    m_rulesPath.pop_back();
    return subTotal;
}

// Sibling folders' finished lines, laid out as if each had siblings after it, go in the order
// of their totals. Then the one now last is finished as the walk finishes a last folder when
// its parent has no file lines: its column loses its bar (its heading keeps its branch), or,
// when it was left out as empty, the skipped-folder repair runs for it. Only index entries
// move, so the cost stays a small part of laying the lines out; no other order buffers lines.
void TFolderWalker::FinishByTotals(const std::vector<SubBlock>& blocks, int firstLine,
                                   qsizetype column, bool noFileLines)
{
    std::vector<std::uint64_t> totals;
    std::vector<int> lengths;
    for (const SubBlock& b : blocks)
    {
        totals.push_back(std::uint64_t(std::min<ByteTotal>(b.Total, ~std::uint64_t(0))));
        lengths.push_back(b.Lines);
    }
    const std::vector<std::uint32_t> order = OrderByTotals(Hooks.Order, totals);
    if (!std::is_sorted(order.begin(), order.end()))
        m_lines.ReorderRuns(firstLine, lengths, order);
    if (!noFileLines)
        return;
    const SubBlock& last = blocks[order.back()];
    if (last.Lines == 0)
    {
        // The heading prefix the walk gave each subfolder of this level.
        if (last.SkippedAsEmpty)
            RepairSkippedFolder(Left(Indent, column) + kBranch);
        return;
    }
    for (int i = m_lines.Count() - last.Lines + 1; i < m_lines.Count(); ++i)
    {
        QString line = m_lines.At(i);
        if (column < line.size() && line[column] == QLatin1Char('|'))
        {
            line[column] = QLatin1Char(' ');
            m_lines.Replace(i, line);
        }
    }
}

// The heading goes into the place taken before the subfolders. A folder left out by
// SkipEmptyFolders gives its place back, and when it was the last of its siblings below a
// folder without files, the skipped-folder repair blanks the bars that led to it.
void TFolderWalker::WriteHeading(const QString& folder, const FolderScan& s, ByteTotal subTotal,
                                 const RecordFacts& own, const HeadingPlace& place,
                                 bool noWantedFile, Walk& w)
{
    const TBuildOptions& o = w.o;
    if (o.SkipEmptyFolders && noWantedFile)
    {
        if (!NaiveHeadingInsert)
            m_lines.DropSlot();
        if (place.WasLastSibling && place.ParentFileCount == 0)
            RepairSkippedFolder(place.Prefix);
        return;
    }
    QString heading = place.Prefix + o.MarkOpen;
    heading += folder == RootFolder
                   ? platform::DisplayName(folder)
                   : platform::DisplayName(folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1));
    heading += o.MarkClose;
    if (o.FolderInfo)
        heading += QLatin1Char('(') + CountText(s.SubCount, "Subfolder") + QLatin1String(", ")
                   + CountText(s.FileCount, "File") + QLatin1String(", Total ")
                   + TotalSizeText(s.OwnTotal + subTotal, w.env) + QLatin1Char(')');
    if (o.ShowDate)
    {
        FileTime created = own.CreationTime;
        if (created == platform::kUnknownTime)
        {
            DirEntry read;
            if (m_fs.ReadFolderTimes(folder, read))
                created = read.CreationTime;
        }
        heading += QLatin1String("  ") + FileTimeText(created, w.env);
    }
    heading.squeeze(); // kept for the whole build
    if (NaiveHeadingInsert)
        m_lines.Insert(place.InsertAt, heading);
    else
        m_lines.FillSlot(heading);
    if (Hooks.Record)
        RecordFolder(folder, s, subTotal, own, o);
}

// The folder's wanted files after its subfolders' lines, the last one with the closing branch.
// The last-line repair runs first. A lone file right below its heading keeps the plain branch.
// A folder of a million files takes a good part of a second here: the host's messages run
// meanwhile, as while its entries were passed.
void TFolderWalker::WriteFileLines(const FolderScan& s, bool Listed, int insertAt, Walk& w)
{
    const TBuildOptions& o = w.o;
    const std::vector<FolderScan::Span>& files = s.Files;
    if (!HasFileLines(s, Listed, o))
        return;
    RepairLastLine();
    const std::vector<std::uint32_t>& fileOrder = s.FileOrder;
    if (files.size() == 1 && m_lines.Count() == insertAt + 1)
    {
        m_lines.Append(Indent, s.View(files[0]));
        return;
    }
    for (std::size_t i = 0; i + 1 < fileOrder.size(); ++i)
    {
        m_lines.Append(Indent, s.View(files[fileOrder[i]]));
        if ((i & 255) == 255)
            w.host.ProcessMessages();
    }
    ReplaceTail(Indent, 3, kLastBranch);
    m_lines.Append(Indent, s.View(files[fileOrder.back()]));
    ReplaceTail(Indent, 3, kBranch);
}

bool TFolderWalker::HasFileLines(const FolderScan& s, bool Listed, const TBuildOptions& o) const
{
    return Listed && !o.OnlyFolderNames && !(!o.IncludeSubfolders && Indent.size() >= 7)
           && !s.Files.empty();
}

// The records of the folder's files, in the order of their lines (the caller has settled that
// the files get lines).
void TFolderWalker::RecordFiles(const QString& folder, const FolderScan& s)
{
    if (s.Records.size() != s.Files.size())
        return;
    // Sorted order visits a large folder's records and names all over memory: each is asked for
    // a few records ahead, so it has arrived when its turn comes.
    constexpr std::size_t kAhead = 8;
    const std::vector<std::uint32_t>& order = s.FileOrder;
    const std::size_t n = order.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        if (i + 2 * kAhead < n)
            PrefetchForRead(&s.Records[order[i + 2 * kAhead]]);
        if (i + kAhead < n)
            PrefetchForRead(s.RecordNames.data() + s.Records[order[i + kAhead]].Name.Begin);
        const std::uint32_t k = order[i];
        // A link's target is looked up as its record is made: links are few, and a catalog
        // compared later tells a link pointed elsewhere from one left alone.
        QString target;
        if (s.Records[k].Facts.Attributes & platform::kAttrLink)
        {
            QString path = folder;
            if (!path.endsWith(QLatin1Char('/')))
                path += QLatin1Char('/');
            path += s.RecordName(k);
            if (!m_fs.ReadLinkTarget(path, target))
                target.clear();
        }
        Hooks.Record({false, folder, s.RecordName(k), s.Records[k].Facts, m_depth + 1, false, 0, 0,
                      0, s.Id.Device, 0, target});
    }
}

// A listed folder's record, with its details as its parent's scan read them (before the walk
// read the folder, like every file's); looked up here only where that could not be done.
void TFolderWalker::RecordFolder(const QString& folder, const FolderScan& s, ByteTotal subTotal,
                                 const RecordFacts& details, const TBuildOptions& o)
{
    RecordFacts own = details;
    if (own.LastWriteTime == platform::kUnknownTime) // its parent could not read them
    {
        DirEntry read;
        if (m_fs.ReadFolderTimes(folder, read))
            own = RecordFacts::Of(read);
    }
    QStringView path = folder;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QStringView name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    own.Attributes |= platform::kAttrDirectory;
    if (name.startsWith(QLatin1Char('.')) && name != QLatin1String(".")
        && name != QLatin1String(".."))
        own.Attributes |= platform::kAttrHidden;
    // A record's total is 64 bits wide: a larger one (sparse files) shows the largest figure.
    const ByteTotal total = s.OwnTotal + subTotal;
    const auto shown = std::uint64_t(std::min<ByteTotal>(total, ~std::uint64_t(0)));
    Hooks.Record({true, folder, name, own, m_depth, o.FolderInfo, s.SubCount, s.FileCount, shown,
                  s.Id.Device, s.Error});
}

// The readers end. After a stop where requests wait on a server, the walk does not wait for
// those in flight (on a slow mount, seconds): the readers end on their own when answered.
void TFolderWalker::EndReadAhead(bool stopped)
{
    if (!m_readAhead)
        return;
    if (stopped && m_leaveReaders)
        m_readAhead->Abandon();
    else
        m_readAhead->Cancel();
    m_readAhead.reset();
}

// Back out of the level: the parent's indent, ending in the end mark.
void TFolderWalker::CloseLevel()
{
    Indent = Indent.size() <= 7 ? QString(kEnd) : Left(Indent, Indent.size() - 7) + kEnd;
}
// The tree prefix of a written line: whole columns ("  |  " or "     ") and then the branch
// ("  |- " or "  *- ") that leads to the entry. No column ends in "- ", so the first branch ends
// the prefix, however much the name after it looks like more columns. The target's heading and
// the lines above the listing have no prefix. The repairs change the prefix only, never a name.
namespace
{
qsizetype TreePrefixLength(QStringView text)
{
    for (qsizetype n = 0; n + 5 <= text.size(); n += 5)
    {
        const QStringView column = text.mid(n, 5);
        if (column == u"  |- " || column == u"  *- ")
            return n + 5;
        if (column != u"  |  " && column != u"     ")
            break;
    }
    return 0;
}
} // namespace

// A left-out last folder: the bars of the column that led to it are blanked upwards.
void TFolderWalker::RepairSkippedFolder(const QString& headingPrefix)
{
    const QString search = Left(headingPrefix, headingPrefix.size() - 2) + QLatin1Char(' ');
    const QString replacement = Left(search, search.size() - 2) + QLatin1String("  ");
    for (int i = m_lines.Count() - 1; i >= 2; --i)
    {
        QString line = m_lines.At(i);
        const qsizetype at = QStringView(line).left(TreePrefixLength(line)).indexOf(search);
        if (at < 0)
            break;
        line.replace(at, search.size(), replacement);
        m_lines.Replace(i, line);
    }
}

// Before a folder's file lines: the last line loses the bars right of this level's column.
void TFolderWalker::RepairLastLine()
{
    const int last = m_lines.Count() - 1;
    if (last < 0)
        return;
    // Read where it is stored: most folders' last lines need no change, and copying each
    // would cost an allocation per folder.
    const QStringView line = m_lines.View(last);
    const qsizetype keep = Indent.size() + 2;
    const qsizetype prefix = TreePrefixLength(line);
    if (prefix <= keep)
        return;
    if (!line.mid(keep, prefix - keep).contains(QLatin1String("| ")))
        return;
    QString repaired = line.toString();
    for (qsizetype i = keep; i + 1 < prefix; ++i)
        if (repaired[i] == QLatin1Char('|') && repaired[i + 1] == QLatin1Char(' '))
            repaired[i] = QLatin1Char(' ');
    m_lines.Replace(last, repaired);
}

} // namespace ornivo
