#include "output/RecordCompare.h"

#include "engine/FolderWalk.h"
#include "output/DigestedRecords.h"
#include "output/RecordWriter.h"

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

// Links compare by target too, where both sides tell it (records before targets were kept
// tell none, and a link's size is its target's length: a retarget to one as long, its time
// set back, would pass unseen).
// With digests on both sides the contents decide: a file touched but not changed is the same,
// one rewritten with its time set back is not.
bool SameContent(std::uint64_t size, platform::FileTime modified, const QString& target,
                 const platform::ContentDigest* digest, const ReadRecord& b)
{
    if (digest && b.HasDigest)
        return size == b.Size && *digest == b.Digest;
    const bool targetsKnown = !target.isEmpty() && !b.LinkTarget.isEmpty();
    return size == b.Size && modified == b.Modified && (!targetsKnown || target == b.LinkTarget);
}

bool SameContent(const ReadRecord& a, const ReadRecord& b)
{
    return SameContent(a.Size, a.Modified, a.LinkTarget, a.HasDigest ? &a.Digest : nullptr, b);
}

QStringView NameOf(QStringView path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QStringView FolderOf(QStringView path)
{
    return path.first(qMax<qsizetype>(0, path.lastIndexOf(u'/')));
}

// The old side of a comparison, kept small: a slot a record, its name in one block of text,
// found by its folder's slot and its name. A million records take about a tenth of the
// memory the same records take as ReadRecord objects with an index by path.
class OldSide
{
public:
    static constexpr std::uint32_t kNone = 0xffffffff;

    struct Slot
    {
        std::uint64_t Size;
        platform::FileTime Modified;
        std::uint64_t Inode;
        std::uint64_t Device;
        std::uint32_t Parent;
        std::uint32_t NameLength;
        std::uint64_t NameAt : 56;
        std::uint64_t Folder : 1;
        std::uint64_t Implied : 1;   // a folder named by the paths below it, with no record
        std::uint64_t SeenNew : 1;   // the new side has a record of its path
        std::uint64_t Matched : 1;   // ... of the same kind
        std::uint64_t HasDigest : 1; // m_digests holds its contents' digest
    };

    // Empty, or why the record is refused.
    QString Add(ReadRecord&& r)
    {
        const std::uint32_t parent = r.Path.isEmpty() ? kNone : MakeFolder(FolderOf(r.Path));
        const QStringView name = NameOf(r.Path);
        std::uint32_t at = Find(parent, name);
        if (at == kNone)
            at = NewSlot(parent, name, r.IsFolder);
        else if (!m_slots[at].Implied)
            return QStringLiteral("a second record of one path");
        Slot& s = m_slots[at];
        s.Size = r.Size;
        s.Modified = r.Modified;
        s.Inode = r.Inode;
        s.Device = r.Device;
        s.Folder = r.IsFolder;
        s.Implied = false;
        if (!r.LinkTarget.isEmpty())
            m_links.insert(at, r.LinkTarget);
        if (r.HasDigest)
        {
            // By slot, room made as digests come (records without digests need none).
            if (m_digests.size() <= at)
                m_digests.resize(m_slots.size());
            m_digests[at] = r.Digest;
            s.HasDigest = true;
        }
        return {};
    }

    // The slot of a path that has a record, or kNone. Its folder is found once for all the
    // records of that folder's files, which come one after another.
    std::uint32_t FindPath(QStringView path)
    {
        const std::uint32_t parent = path.isEmpty() ? kNone : CachedFolder(FolderOf(path), false);
        const std::uint32_t at =
            path.isEmpty() || parent != kNone ? Find(parent, NameOf(path)) : kNone;
        return at != kNone && !m_slots[at].Implied ? at : kNone;
    }

    Slot& At(std::uint32_t at) { return m_slots[at]; }
    std::size_t Size() const { return m_slots.size(); }

    // A record again, as it was read (its path made from its folders).
    ReadRecord Record(std::uint32_t at) const
    {
        const Slot& s = m_slots[at];
        ReadRecord r;
        r.Path = PathOf(at);
        r.IsFolder = s.Folder;
        r.Size = s.Size;
        r.Modified = s.Modified;
        r.Inode = s.Inode;
        r.Device = s.Device;
        r.LinkTarget = m_links.value(at);
        if (const platform::ContentDigest* d = Digest(at))
        {
            r.HasDigest = true;
            r.Digest = *d;
        }
        return r;
    }

    const platform::ContentDigest* Digest(std::uint32_t at) const
    {
        return m_slots[at].HasDigest ? &m_digests[at] : nullptr;
    }

    const QString& LinkTarget(std::uint32_t at) const
    {
        static const QString kNoTarget;
        const auto it = m_links.constFind(at);
        return it == m_links.cend() ? kNoTarget : *it;
    }

private:
    QStringView NameAt(const Slot& s) const
    {
        return QStringView(m_names.data() + s.NameAt, qsizetype(s.NameLength));
    }

    QString PathOf(std::uint32_t at) const
    {
        std::vector<QStringView> parts;
        for (std::uint32_t i = at; i != kNone && m_slots[i].Parent != kNone; i = m_slots[i].Parent)
            parts.push_back(NameAt(m_slots[i]));
        QString path;
        for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        {
            if (!path.isEmpty())
                path += QLatin1Char('/');
            path += *it;
        }
        return path;
    }

    static std::size_t HashOf(std::uint32_t parent, QStringView name)
    {
        return qHash(name, std::size_t(parent) * 0x9e3779b97f4a7c15ull);
    }

    std::uint32_t Find(std::uint32_t parent, QStringView name) const
    {
        if (m_table.empty())
            return kNone;
        const std::size_t mask = m_table.size() - 1;
        for (std::size_t i = HashOf(parent, name) & mask;; i = (i + 1) & mask)
        {
            const std::uint32_t at = m_table[i];
            if (at == kNone)
                return kNone;
            const Slot& s = m_slots[at];
            if (s.Parent == parent && NameAt(s) == name)
                return at;
        }
    }

    void Place(std::uint32_t at)
    {
        const Slot& s = m_slots[at];
        const std::size_t mask = m_table.size() - 1;
        std::size_t i = HashOf(s.Parent, NameAt(s)) & mask;
        while (m_table[i] != kNone)
            i = (i + 1) & mask;
        m_table[i] = at;
    }

    std::uint32_t NewSlot(std::uint32_t parent, QStringView name, bool folder)
    {
        if (m_slots.size() >= kNone - 1)
            qFatal("too many records to compare");
        const auto at = std::uint32_t(m_slots.size());
        Slot s{platform::kUnknownSize,
               platform::kUnknownTime,
               0,
               0,
               parent,
               std::uint32_t(name.size()),
               m_names.size(),
               folder,
               true,
               false,
               false,
               false};
        m_names.insert(m_names.end(), name.begin(), name.end());
        m_slots.push_back(s);
        // Half full at most: probes stay short.
        if (m_slots.size() * 2 > m_table.size())
        {
            m_table.assign(std::max<std::size_t>(1024, m_table.size() * 2), kNone);
            for (std::uint32_t i = 0; i < m_slots.size(); ++i)
                Place(i);
        }
        else
            Place(at);
        return at;
    }

    std::uint32_t MakeFolder(QStringView path) { return CachedFolder(path, true); }

    // The slot of the folder at `path` (the root at ""), made as implied with its parents
    // when `make`.
    std::uint32_t CachedFolder(QStringView path, bool make)
    {
        if (m_cached != kNone && path == m_cachedPath)
            return m_cached;
        std::uint32_t at = Find(kNone, u"");
        if (at == kNone && make)
            at = NewSlot(kNone, u"", true);
        if (!path.isEmpty())
            for (const QStringView part : path.split(u'/'))
            {
                if (at == kNone)
                    break;
                std::uint32_t next = Find(at, part);
                if (next == kNone && make)
                    next = NewSlot(at, part, true);
                at = next;
            }
        if (at != kNone)
        {
            m_cached = at;
            m_cachedPath = path.toString();
        }
        return at;
    }

    std::vector<Slot> m_slots;
    std::vector<QChar> m_names;
    std::vector<std::uint32_t> m_table; // slots by folder and name, open addressing
    QHash<std::uint32_t, QString> m_links;
    std::vector<platform::ContentDigest> m_digests; // by slot, up to the last with one
    std::uint32_t m_cached = kNone;
    QString m_cachedPath;
};

} // namespace

struct Comparison::State
{
    OldSide Old;
    std::vector<Difference> Out;
    std::vector<ReadRecord> Added; // on the new side only, or of another kind there
    QHash<QString, std::size_t> AddedAt;

    QString TakeNew(ReadRecord&& r)
    {
        const std::uint32_t at = Old.FindPath(r.Path);
        if (at != OldSide::kNone)
        {
            OldSide::Slot& s = Old.At(at);
            if (s.SeenNew)
                return QStringLiteral("a second record of one path");
            s.SeenNew = true;
            if (bool(s.Folder) == r.IsFolder)
            {
                s.Matched = true;
                if (!r.IsFolder
                    && !SameContent(s.Size, s.Modified, Old.LinkTarget(at), Old.Digest(at), r))
                    Out.push_back({Difference::Modified, r.Path, {}, false});
                return {};
            }
        }
        if (AddedAt.contains(r.Path))
            return QStringLiteral("a second record of one path");
        AddedAt.insert(r.Path, Added.size());
        Added.push_back(std::move(r));
        return {};
    }

    void ForgetNew()
    {
        for (std::size_t i = 0; i < Old.Size(); ++i)
            Old.At(std::uint32_t(i)).SeenNew = Old.At(std::uint32_t(i)).Matched = false;
        Out.clear();
        Added.clear();
        AddedAt.clear();
    }
};

Comparison::Comparison()
    : m(std::make_unique<State>())
{
}

Comparison::~Comparison() = default;

RecordSink Comparison::OldSink()
{
    return {[this](ReadRecord&& r) { return m->Old.Add(std::move(r)); },
            [this] { m->Old = OldSide(); }};
}

RecordSink Comparison::NewSink()
{
    return {[this](ReadRecord&& r) { return m->TakeNew(std::move(r)); },
            [this] { m->ForgetNew(); }};
}

std::vector<Difference> Comparison::Finish()
{
    OldSide& oldSide = m->Old;
    std::vector<Difference> out = std::move(m->Out);
    // Present on one side only (a file that became a folder, or back, is both).
    std::vector<ReadRecord> removedRecords;
    for (std::uint32_t i = 0; i < oldSide.Size(); ++i)
        if (!oldSide.At(i).Implied && !oldSide.At(i).Matched)
            removedRecords.push_back(oldSide.Record(i));
    std::vector<const ReadRecord*> removed, added;
    for (const ReadRecord& r : removedRecords)
        removed.push_back(&r);
    for (const ReadRecord& r : m->Added)
        added.push_back(&r);
    const auto addedAt = [this](const QString& path) -> const ReadRecord*
    {
        const auto it = m->AddedAt.constFind(path);
        return it == m->AddedAt.cend() ? nullptr : &m->Added[*it];
    };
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
        if (a && !taken.value(a) && a->IsFolder == r->IsFolder
            && (r->IsFolder ? r->Modified == a->Modified || NameOf(r->Path) == NameOf(a->Path)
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
                const ReadRecord* n = addedAt(there);
                if (n && n->IsFolder == r->IsFolder && oldSide.FindPath(there) == OldSide::kNone)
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

std::vector<Difference> CompareRecords(const RecordSet& before, const RecordSet& after)
{
    Comparison c;
    const RecordSink old = c.OldSink(), now = c.NewSink();
    for (ReadRecord r : before.Records)
        old.Take(std::move(r));
    for (ReadRecord r : after.Records)
        now.Take(std::move(r));
    return c.Finish();
}

namespace
{

// What the record writer writes, read as it comes: a walk's records never wait whole in
// memory.
class RecordFeed final : public QIODevice
{
public:
    explicit RecordFeed(RecordStream& stream)
        : m_stream(stream)
    {
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        m_stream.Push(QByteArrayView(data, size)); // a refusal is told by Finish
        return size;
    }

private:
    RecordStream& m_stream;
};

} // namespace

bool StreamFolderRecords(const QString& folder, RecordSet* header, const RecordSink& sink,
                         QString* error, const TBuildOptions* given, bool hash)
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
    platform::FileSystem& fs = platform::FileSystem::Native();
    TResultLines lines;
    TFolderWalker walker(lines, fs);
    RecordStream stream(folder, header, sink);
    RecordFeed feed(stream);
    RecordWriter writer(feed, RecordWriter::Format::JsonLines, folder);
    writer.Begin({folder, QDateTime::currentDateTime(), {}, QStringLiteral("write"), {}});
    walker.Hooks.Record = [&writer](const WalkRecord& r) { writer.Write(r); };
    const std::unique_ptr<DigestedRecords> digests =
        hash ? DigestedRecords::Between(fs, walker.Hooks.Record) : nullptr;
    QuietHost host;
    const TextEnv env;
    walker.RootFolder = folder;
    walker.WalkFolder(folder, true, options, env, host);
    if (digests)
        digests->Finish(false);
    writer.End();
    if (stream.Finish())
        return true;
    *error = stream.Error();
    return false;
}

bool RecordsOfFolder(const QString& folder, RecordSet* out, QString* error,
                     const TBuildOptions* options)
{
    RecordSet header;
    std::vector<ReadRecord> records;
    const RecordSink sink{[&records](ReadRecord&& r)
                          {
                              records.push_back(std::move(r));
                              return QString();
                          },
                          [&records] { records.clear(); }};
    if (!StreamFolderRecords(folder, &header, sink, error, options))
        return false;
    header.Records = std::move(records);
    *out = std::move(header);
    return true;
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
