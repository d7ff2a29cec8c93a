// The folder walk. The tree is drawn with the shared prefix Indent and two repairs that rewrite
// lines already written; the exact characters of every line depend on these mechanics.
#include "engine/FolderWalk.h"

#include "engine/Patterns.h"
#include "platform/Collation.h"
#include "platform/FileSystem.h"

#include <algorithm>

namespace ornivo {

using platform::DirEntry;

namespace {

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

struct SubFolder {
    bool Listed;
    bool Web;           // total stays out of the parent's sums
    FileTime Created;   // from the parent's scan: saves a lookup per folder
};

}  // namespace

// What stays the same for every folder of one build.
struct TFolderWalker::Walk {
    const TBuildOptions& o;
    const TextEnv& env;
    WalkHost& host;
    platform::EntryNeeds needs;
};

bool IsWebFilesFolder(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && LowerText(name.mid(dot)) == QLatin1String(".files"))
        return true;
    return LowerText(name.right(6)) == QLatin1String("_files");
}

TFolderWalker::TFolderWalker(TResultLines& resultLines, platform::FileSystem& fileSystem)
    : m_lines(resultLines), m_fs(fileSystem), m_collator(std::make_unique<platform::SortCollator>())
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
    Walk w{options, env, host, needs};
    m_openPath.clear();
    const Outcome r = WalkOne(folder, Listed, w, platform::kUnknownTime);
    return QLatin1String(r.NoWantedFile ? "1" : "0") + QString::number(r.Total);
}

TFolderWalker::Outcome TFolderWalker::WalkOne(const QString& folder, bool Listed, Walk& w, FileTime created)
{
    const TBuildOptions& o = w.o;
    w.host.ShowCurrentFolder(platform::DisplayName(folder));
    const QString path = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');

    std::vector<QString> files;
    std::vector<QString> subs;
    std::vector<SubFolder> subInfo;
    qsizetype subCount = 0;
    qsizetype fileCount = 0;
    std::uint64_t ownTotal = 0;
    std::uint64_t subTotal = 0;
    Outcome out;

    // Scan. A folder already open further up (a bind-mount loop) is read as an empty one.
    std::unique_ptr<platform::DirScan> scan = m_fs.OpenFolder(folder, w.needs);
    if (scan && std::find(m_openPath.begin(), m_openPath.end(), scan->Id()) != m_openPath.end())
        scan.reset();
    const bool pushed = scan != nullptr;
    if (pushed)
        m_openPath.push_back(scan->Id());
    DirEntry e;
    while (scan && scan->Next(e)) {
        if (w.host.StopRequested())
            break;
        w.host.StepProgress();
        w.host.ProcessMessages();
        const bool excluded = Excluded(e, o);
        if (e.IsDirectory()) {
            if (IsDotEntry(e.Name))
                continue;
            if (o.FolderInfo)
                ++subCount;
            const bool web = !excluded && o.IncludeWebFolders && IsWebFilesFolder(e.Name);
            const bool listed = Listed && !excluded;
            subs.push_back(listed ? path + e.Name : QLatin1Char('-') + path + e.Name);
            subInfo.push_back({listed, web, e.CreationTime});
            continue;
        }
        if (o.FolderInfo) {
            ++fileCount;
            ownTotal += e.Size;
        }
        if (!Listed || o.OnlyFolderNames || excluded)
            continue;
        QString info;
        if (o.ShowSize)
            info = QLatin1String("  ") + SizeText(e.Size, w.env);
        if (o.ShowDate)
            info += QLatin1String(info.isEmpty() ? "   " : " ") + FileTimeText(ChosenTime(e, o.DateKind), w.env);
        if (IsWanted(e.Name, o)) {
            out.NoWantedFile = false;
            files.push_back(info.isEmpty() ? platform::DisplayName(e.Name) : platform::DisplayName(e.Name) + info);
        }
    }
    scan.reset();

    // Heading position and prefix; the kept sibling state serves the skipped-folder repair.
    const std::vector<std::uint32_t> subOrder = m_collator->SortedOrder(subs);
    const bool keptLastSibling = LastSibling;
    const int keptParentFileCount = ParentFileCount;
    const QString headingPrefix = Indent.isEmpty() ? QString() : Left(Indent, Indent.size() - 3) + kBranch;
    const bool mayHead = Listed && !(!o.IncludeSubfolders && headingPrefix.size() >= 7);
    int insertAt = m_lines.Count();
    if (mayHead && !NaiveHeadingInsert)
        insertAt = m_lines.OpenSlot();
    Indent += kLevel;

    // Subfolder pass.
    for (std::size_t i = 0; i < subOrder.size(); ++i) {
        LastSibling = i + 1 == subOrder.size();
        ParentFileCount = int(files.size());
        if (!o.IncludeSubfolders)
            continue;
        if (LastSibling && files.empty())
            ReplaceTail(Indent, 3, QLatin1String("   "));
        else
            ReplaceTail(Indent, 2, QLatin1String("  "));
        const std::uint32_t k = subOrder[i];
        const QString& entry = subs[k];
        const Outcome r = WalkOne(subInfo[k].Listed ? entry : entry.mid(1), subInfo[k].Listed, w, subInfo[k].Created);
        if (!r.NoWantedFile)
            out.NoWantedFile = false;
        if (!subInfo[k].Web)
            subTotal += r.Total;
    }
    if (pushed)
        m_openPath.pop_back();

    // Heading.
    if (mayHead) {
        if (!o.SkipEmptyFolders || !out.NoWantedFile) {
            QString heading = headingPrefix + o.MarkOpen;
            heading += folder == RootFolder ? platform::DisplayName(folder)
                                            : platform::DisplayName(folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1));
            heading += o.MarkClose;
            if (o.FolderInfo)
                heading += QLatin1Char('(') + CountText(subCount, "Subfolder") + QLatin1String(", ")
                    + CountText(fileCount, "File") + QLatin1String(", Total ")
                    + SizeText(ownTotal + subTotal, w.env) + QLatin1Char(')');
            if (o.ShowDate) {
                if (created == platform::kUnknownTime) {
                    DirEntry own;
                    if (m_fs.ReadFolderTimes(folder, own))
                        created = own.CreationTime;
                }
                heading += QLatin1String("  ") + FileTimeText(created, w.env);
            }
            if (NaiveHeadingInsert)
                m_lines.Insert(insertAt, heading);
            else
                m_lines.FillSlot(heading);
        } else {
            if (!NaiveHeadingInsert)
                m_lines.DropSlot();
            if (keptLastSibling && keptParentFileCount == 0)
                RepairSkippedFolder(headingPrefix);
        }
    }

    // File lines.
    if (Listed && !o.OnlyFolderNames && !(!o.IncludeSubfolders && Indent.size() >= 7) && !files.empty()) {
        RepairLastLine();
        const std::vector<std::uint32_t> fileOrder = m_collator->SortedOrder(files);
        if (files.size() == 1 && m_lines.Count() == insertAt + 1) {
            m_lines.Append(Indent + files[0]);
        } else {
            for (std::size_t i = 0; i + 1 < fileOrder.size(); ++i)
                m_lines.Append(Indent + files[fileOrder[i]]);
            ReplaceTail(Indent, 3, kLastBranch);
            m_lines.Append(Indent + files[fileOrder.back()]);
            ReplaceTail(Indent, 3, kBranch);
        }
    }

    // End.
    Indent = Indent.size() <= 7 ? QString(kEnd) : Left(Indent, Indent.size() - 7) + kEnd;
    out.Total = ownTotal + subTotal;
    return out;
}

// A left-out last folder: the bars of the column that led to it are blanked upwards.
void TFolderWalker::RepairSkippedFolder(const QString& headingPrefix)
{
    const QString search = Left(headingPrefix, headingPrefix.size() - 2) + QLatin1Char(' ');
    const QString replacement = Left(search, search.size() - 2) + QLatin1String("  ");
    for (int i = m_lines.Count() - 1; i >= 2; --i) {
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

}  // namespace ornivo
