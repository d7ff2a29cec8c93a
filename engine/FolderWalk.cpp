// The folder walk. The tree is drawn with the shared prefix Indent and two repairs that rewrite
// lines already written; the exact characters of every line depend on these mechanics.
#include "engine/FolderWalk.h"

#include "engine/FolderScan.h"
#include "platform/Collation.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <thread>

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

// a + b in one allocation of the exact size: the listing's lines stay as small as they can be.
QString Joined(const QString& a, QStringView b)
{
    QString text;
    text.reserve(a.size() + b.size());
    text += a;
    text += b;
    return text;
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
    Walk w{options, env, host, {options, env, needs, m_fs}};
    m_openPath.clear();
    // The kernel's share of the walk (open, read, stat) and the sorting overlap the layout.
    if (UseReadAhead && std::thread::hardware_concurrency() > 1)
        m_readAhead = std::make_unique<ReadAhead>(w.context, folder, Listed);
    const Outcome r = WalkOne(folder, Listed, w, platform::kUnknownTime);
    m_readAhead.reset();
    return QLatin1String(r.NoWantedFile ? "1" : "0") + TotalDigits(r.Total);
}

FolderScan TFolderWalker::NextScan(const QString& folder, bool Listed, Walk& w)
{
    FolderScan scan;
    if (m_readAhead && m_readAhead->Take(scan))
        return scan;
    return ScanFolder(w.context, folder, Listed, m_openPath, *m_collator);
}

TFolderWalker::Outcome TFolderWalker::WalkOne(const QString& folder, bool Listed, Walk& w,
                                              FileTime created)
{
    const TBuildOptions& o = w.o;
    w.host.ShowCurrentFolder(platform::DisplayName(folder));
    FolderScan s = NextScan(folder, Listed, w);
    s.FinishFiles(o, w.env, *m_collator);

    // The host sees every entry, and the stop flag is read before each. A stop keeps only the
    // entries seen; from then on the read-ahead's order no longer holds.
    std::size_t seen = 0;
    while (seen < s.Kinds.size() && !w.host.StopRequested())
    {
        w.host.StepProgress();
        w.host.ProcessMessages();
        ++seen;
    }
    if (seen < s.Kinds.size())
    {
        m_readAhead.reset();
        s.KeepFirst(seen, o.FolderInfo, *m_collator);
    }
    if (s.Pushed)
        m_openPath.push_back(s.Id);
    const std::vector<FolderScan::Span>& files = s.Files;
    const std::vector<std::uint32_t>& subOrder = s.SubOrder;
    ByteTotal subTotal = 0;
    Outcome out;
    out.NoWantedFile = files.empty();

    // Heading position and prefix; the kept sibling state serves the skipped-folder repair.
    const bool keptLastSibling = LastSibling;
    const int keptParentFileCount = ParentFileCount;
    const QString headingPrefix =
        Indent.isEmpty() ? QString() : Left(Indent, Indent.size() - 3) + kBranch;
    const bool mayHead = Listed && !(!o.IncludeSubfolders && headingPrefix.size() >= 7);
    int insertAt = m_lines.Count();
    if (mayHead && !NaiveHeadingInsert)
        insertAt = m_lines.OpenSlot();
    Indent += kLevel;

    // Subfolder pass.
    for (std::size_t i = 0; i < subOrder.size(); ++i)
    {
        LastSibling = i + 1 == subOrder.size();
        ParentFileCount = int(files.size());
        if (!o.IncludeSubfolders)
            continue;
        if (LastSibling && files.empty())
            ReplaceTail(Indent, 3, QLatin1String("   "));
        else
            ReplaceTail(Indent, 2, QLatin1String("  "));
        const std::uint32_t k = subOrder[i];
        const Outcome r = WalkOne(s.SubPath(k), s.SubInfo[k].Listed, w, s.SubInfo[k].Created);
        if (!r.NoWantedFile)
            out.NoWantedFile = false;
        if (!s.SubInfo[k].Web)
            subTotal += r.Total;
    }
    if (s.Pushed)
        m_openPath.pop_back();

    // Heading.
    if (mayHead)
    {
        if (!o.SkipEmptyFolders || !out.NoWantedFile)
        {
            QString heading = headingPrefix + o.MarkOpen;
            heading +=
                folder == RootFolder
                    ? platform::DisplayName(folder)
                    : platform::DisplayName(folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1));
            heading += o.MarkClose;
            if (o.FolderInfo)
                heading += QLatin1Char('(') + CountText(s.SubCount, "Subfolder")
                           + QLatin1String(", ") + CountText(s.FileCount, "File")
                           + QLatin1String(", Total ") + TotalSizeText(s.OwnTotal + subTotal, w.env)
                           + QLatin1Char(')');
            if (o.ShowDate)
            {
                if (created == platform::kUnknownTime)
                {
                    DirEntry own;
                    if (m_fs.ReadFolderTimes(folder, own))
                        created = own.CreationTime;
                }
                heading += QLatin1String("  ") + FileTimeText(created, w.env);
            }
            heading.squeeze(); // kept for the whole build
            if (NaiveHeadingInsert)
                m_lines.Insert(insertAt, heading);
            else
                m_lines.FillSlot(heading);
        }
        else
        {
            if (!NaiveHeadingInsert)
                m_lines.DropSlot();
            if (keptLastSibling && keptParentFileCount == 0)
                RepairSkippedFolder(headingPrefix);
        }
    }

    // File lines.
    if (Listed && !o.OnlyFolderNames && !(!o.IncludeSubfolders && Indent.size() >= 7)
        && !files.empty())
    {
        RepairLastLine();
        const std::vector<std::uint32_t>& fileOrder = s.FileOrder;
        if (files.size() == 1 && m_lines.Count() == insertAt + 1)
        {
            m_lines.Append(Joined(Indent, s.View(files[0])));
        }
        else
        {
            for (std::size_t i = 0; i + 1 < fileOrder.size(); ++i)
                m_lines.Append(Joined(Indent, s.View(files[fileOrder[i]])));
            ReplaceTail(Indent, 3, kLastBranch);
            m_lines.Append(Joined(Indent, s.View(files[fileOrder.back()])));
            ReplaceTail(Indent, 3, kBranch);
        }
    }

    // End.
    Indent = Indent.size() <= 7 ? QString(kEnd) : Left(Indent, Indent.size() - 7) + kEnd;
    out.Total = s.OwnTotal + subTotal;
    return out;
}

// A left-out last folder: the bars of the column that led to it are blanked upwards.
void TFolderWalker::RepairSkippedFolder(const QString& headingPrefix)
{
    const QString search = Left(headingPrefix, headingPrefix.size() - 2) + QLatin1Char(' ');
    const QString replacement = Left(search, search.size() - 2) + QLatin1String("  ");
    for (int i = m_lines.Count() - 1; i >= 2; --i)
    {
        QString line = m_lines.At(i);
        const qsizetype at = line.indexOf(search);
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
    const QString line = m_lines.At(last);
    const qsizetype keep = Indent.size() + 2;
    QString part = line.mid(keep);
    if (!part.contains(QLatin1String("| ")))
        return;
    part.replace(QLatin1String("| "), QLatin1String("  "));
    m_lines.Replace(last, Left(line, keep) + part);
}

} // namespace ornivo
