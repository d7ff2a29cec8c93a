#include "output/RecordCompare.h"

#include "engine/FolderWalk.h"
#include "output/RecordWriter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <map>
#include <tuple>

namespace ornivo::output
{

namespace
{

class QuietHost final : public WalkHost
{
public:
    void ShowCurrentFolder(const QString&) override {}
    void StepProgress() override {}
    void ProcessMessages() override {}
    bool StopRequested() const override { return false; }
};

bool IsBelow(const QString& path, const QString& folder)
{
    return folder.isEmpty()
           || (path.size() > folder.size() && path.startsWith(folder)
               && path.at(folder.size()) == QLatin1Char('/'));
}

QString Rebased(const QString& path, const QString& from, const QString& to)
{
    return to + path.mid(from.size());
}

using Index = QHash<QString, const ReadRecord*>;

Index IndexOf(const RecordSet& set)
{
    Index out;
    out.reserve(qsizetype(set.Records.size()));
    for (const ReadRecord& r : set.Records)
        out.insert(r.Path, &r);
    return out;
}

// Links compare by target too, where both sides tell it (records before targets were kept
// tell none, and a link's size is its target's length: a retarget to one as long, its time
// set back, would pass unseen).
bool SameContent(const ReadRecord& a, const ReadRecord& b)
{
    const bool targetsKnown = !a.LinkTarget.isEmpty() && !b.LinkTarget.isEmpty();
    return a.Size == b.Size && a.Modified == b.Modified
           && (!targetsKnown || a.LinkTarget == b.LinkTarget);
}

} // namespace

std::vector<Difference> CompareRecords(const RecordSet& before, const RecordSet& after)
{
    const Index old = IndexOf(before);
    const Index now = IndexOf(after);
    std::vector<Difference> out;
    // Present on one side only (a file that became a folder, or back, is both).
    std::vector<const ReadRecord*> removed, added;
    for (const ReadRecord& r : before.Records)
    {
        const ReadRecord* n = now.value(r.Path);
        if (!n || n->IsFolder != r.IsFolder)
            removed.push_back(&r);
        else if (!r.IsFolder && !SameContent(r, *n))
            out.push_back({Difference::Modified, r.Path, {}, false});
    }
    for (const ReadRecord& r : after.Records)
    {
        const ReadRecord* o = old.value(r.Path);
        if (!o || o->IsFolder != r.IsFolder)
            added.push_back(&r);
    }

    // Moves: the same file (device and inode) unchanged, else the same name, size and modified
    // time found once on each side. A freed inode is soon given to a new file: the inode alone
    // is not enough, a move keeps a file's size and modified time (and a folder's name or
    // modified time).
    QHash<const ReadRecord*, const ReadRecord*> movedTo;
    QHash<const ReadRecord*, bool> taken;
    std::map<std::pair<std::uint64_t, std::uint64_t>, const ReadRecord*> byInode;
    for (const ReadRecord* a : added)
        if (a->Inode != 0)
            byInode[{a->Device, a->Inode}] = a;
    for (const ReadRecord* r : removed)
    {
        if (r->Inode == 0)
            continue;
        const auto it = byInode.find({r->Device, r->Inode});
        const ReadRecord* a = it == byInode.end() ? nullptr : it->second;
        const auto nameOf = [](const ReadRecord* x)
        { return QStringView(x->Path).mid(x->Path.lastIndexOf(QLatin1Char('/')) + 1); };
        if (a && !taken.value(a) && a->IsFolder == r->IsFolder
            && (r->IsFolder ? r->Modified == a->Modified || nameOf(r) == nameOf(a)
                            : SameContent(*r, *a)))
        {
            movedTo.insert(r, a);
            taken.insert(a, true);
        }
    }
    using Key = std::tuple<QString, std::uint64_t, std::uint64_t>;
    const auto keyOf = [](const ReadRecord* r)
    { return Key(r->Path.mid(r->Path.lastIndexOf(QLatin1Char('/')) + 1), r->Size, r->Modified); };
    std::map<Key, std::vector<const ReadRecord*>> oldKeys, newKeys;
    for (const ReadRecord* r : removed)
        if (!r->IsFolder && !movedTo.contains(r) && r->Size != platform::kUnknownSize)
            oldKeys[keyOf(r)].push_back(r);
    for (const ReadRecord* a : added)
        if (!a->IsFolder && !taken.contains(a))
            newKeys[keyOf(a)].push_back(a);
    for (const auto& [key, olds] : oldKeys)
    {
        const auto it = newKeys.find(key);
        if (olds.size() == 1 && it != newKeys.end() && it->second.size() == 1)
        {
            movedTo.insert(olds.front(), it->second.front());
            taken.insert(it->second.front(), true);
        }
    }

    // A moved folder takes what is below it along: only what changed there is told.
    std::vector<std::pair<QString, QString>> folderMoves;
    for (auto it = movedTo.cbegin(); it != movedTo.cend(); ++it)
        if (it.key()->IsFolder)
            folderMoves.emplace_back(it.key()->Path, it.value()->Path);
    const auto carried = [&](const QString& was, const QString& is)
    {
        for (const auto& [from, to] : folderMoves)
            if (IsBelow(was, from) && is == Rebased(was, from, to))
                return true;
        return false;
    };
    for (const ReadRecord* r : removed)
    {
        if (movedTo.contains(r))
            continue;
        for (const auto& [from, to] : folderMoves)
            if (IsBelow(r->Path, from))
            {
                const QString there = Rebased(r->Path, from, to);
                const ReadRecord* n = now.value(there);
                if (n && n->IsFolder == r->IsFolder && !old.contains(there))
                {
                    movedTo.insert(r, n);
                    taken.insert(n, true);
                    if (!r->IsFolder && !SameContent(*r, *n))
                        out.push_back({Difference::Modified, there, {}, false});
                }
                break;
            }
    }

    // Whole folders: one line for a folder added or removed with everything below it.
    const auto wholeFolders = [&](const std::vector<const ReadRecord*>& side, bool isAdded)
    {
        QHash<QString, bool> gone; // folders on this side only, not moved
        for (const ReadRecord* r : side)
            if (r->IsFolder && !movedTo.contains(r) && !taken.contains(r))
                gone.insert(r->Path, true);
        std::vector<const ReadRecord*> lines;
        std::map<QString, std::pair<std::uint64_t, std::uint64_t>> counts; // by whole folder
        for (const ReadRecord* r : side)
        {
            if (movedTo.contains(r) || taken.contains(r))
                continue;
            // The highest folder above it that is gone, if any.
            QString top;
            for (qsizetype at = r->Path.indexOf(QLatin1Char('/')); at >= 0;
                 at = r->Path.indexOf(QLatin1Char('/'), at + 1))
                if (gone.contains(r->Path.left(at)))
                {
                    top = r->Path.left(at);
                    break;
                }
            if (!top.isEmpty())
            {
                auto& c = counts[top];
                (r->IsFolder ? c.first : c.second)++;
                continue;
            }
            if (r->IsFolder)
                counts[r->Path];
            lines.push_back(r);
        }
        for (const ReadRecord* r : lines)
        {
            Difference d{
                isAdded ? Difference::Added : Difference::Removed, r->Path, {}, r->IsFolder};
            if (r->IsFolder)
            {
                d.Whole = true;
                d.Folders = counts[r->Path].first;
                d.Files = counts[r->Path].second;
            }
            out.push_back(d);
        }
    };
    wholeFolders(removed, false);
    wholeFolders(added, true);
    for (auto it = movedTo.cbegin(); it != movedTo.cend(); ++it)
        if (!carried(it.key()->Path, it.value()->Path))
            out.push_back(
                {Difference::Moved, it.value()->Path, it.key()->Path, it.key()->IsFolder});

    std::sort(out.begin(), out.end(),
              [](const Difference& a, const Difference& b)
              {
                  const QString& x = a.What == Difference::Moved ? a.From : a.Path;
                  const QString& y = b.What == Difference::Moved ? b.From : b.Path;
                  return x != y ? x < y : a.What < b.What;
              });
    return out;
}

bool RecordsOfFolder(const QString& folder, RecordSet* out, QString* error,
                     const TBuildOptions* given)
{
    if (!QFileInfo(folder).isDir())
    {
        *error = QStringLiteral("%1: no such folder").arg(platform::DisplayName(folder));
        return false;
    }
    TBuildOptions options;
    options.SkipHidden = false;
    options.SkipSystem = false;
    if (given)
        options = *given;
    options.OpenWhenDone = false;
    PrepareBuildOptions(options);
    const std::unique_ptr<platform::FileSystem> fs = platform::FileSystem::CreateNative();
    TResultLines lines;
    TFolderWalker walker(lines, *fs);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    RecordWriter writer(buffer, RecordWriter::Format::JsonLines, folder);
    writer.Begin({folder, QDateTime::currentDateTime(), {}, QStringLiteral("write"), {}});
    walker.Hooks.Record = [&writer](const WalkRecord& r) { writer.Write(r); };
    QuietHost host;
    const TextEnv env;
    walker.RootFolder = folder;
    walker.WalkFolder(folder, true, options, env, host);
    writer.End();
    return ReadRecordBytes(buffer.data(), folder, out, error);
}

QString DifferenceLine(const Difference& d)
{
    const auto shown = [&d](const QString& path)
    {
        QString text = platform::DisplayName(path.isEmpty() ? QStringLiteral(".") : path);
        if (d.Folder)
            text += QLatin1Char('/');
        return text;
    };
    switch (d.What)
    {
    case Difference::Added:
    case Difference::Removed:
    {
        QString line =
            QLatin1String(d.What == Difference::Added ? "added " : "removed ") + shown(d.Path);
        if (d.Whole)
            line += QStringLiteral(" (%1 folders, %2 files)").arg(d.Folders).arg(d.Files);
        return line;
    }
    case Difference::Modified:
        return QStringLiteral("modified ") + shown(d.Path);
    case Difference::Moved:
        return QStringLiteral("moved %1 -> %2").arg(shown(d.From), shown(d.Path));
    }
    return {};
}

} // namespace ornivo::output
