#include "engine/filter/GitIgnore.h"

#include "platform/FileSystem.h"
#include "platform/SmallFiles.h"

#include <QHashFunctions>
#include <QList>
#include <atomic>
#include <cerrno>
#include <string>

namespace ornivo::cli
{

// One folder's rules, linked to the nearest folder above with rules in the same repository.
struct GitIgnore::Node
{
    std::shared_ptr<const Node> Up;
    IgnoreRules Rules;
    std::size_t BaseLen; // length of the folder's path within its repository, "/" included
};

// What the entries of one folder are matched with.
struct GitIgnore::Place
{
    std::shared_ptr<const Node> Rules; // the innermost rules that apply; null: none
    QByteArray Rel;                    // the folder's path within its repository, "" or "dir/"
    bool InRepository = false;         // .gitignore files count
};

namespace
{

constexpr std::size_t kIgnoreFileLimit = 64u << 20;
std::atomic<std::uint64_t> g_serial{0};

// The folder a reading thread last matched entries of; the walk passes all entries of a
// folder in a row, so the lock of PlaceOf is taken once per folder and thread.
struct LastFolder
{
    std::uint64_t Owner = 0;
    QString Parent; // held, so its text cannot be freed and its address reused meanwhile
    std::shared_ptr<const void> Rules;
    std::string Path; // the folder's path within its repository, then the entry's name
    std::size_t FolderLen = 0;
};
thread_local LastFolder t_last;

void AppendName(std::string& out, const QString& name)
{
    const char16_t* s = reinterpret_cast<const char16_t*>(name.utf16());
    const std::size_t at = out.size();
    out.resize(at + std::size_t(name.size()));
    for (qsizetype i = 0; i < name.size(); ++i)
    {
        if (s[i] >= 0x80)
        {
            out.resize(at);
            const QByteArray bytes = platform::EncodePath(name);
            out.append(bytes.constData(), std::size_t(bytes.size()));
            return;
        }
        out[at + std::size_t(i)] = char(s[i]);
    }
}

QByteArray Trimmed(const QByteArray& text)
{
    return text.trimmed();
}

// The git folder of the work tree whose top is `folder` (ending with "/"), or empty when
// `folder` holds no ".git". For a "gitdir:" file (linked work trees, submodules) the shared
// folder named by its "commondir" is the one whose info/exclude counts.
QByteArray GitDirOf(const QByteArray& folder)
{
    const QByteArray dotGit = folder + ".git";
    switch (platform::KindOfPath(dotGit))
    {
    case platform::PathKind::Folder:
        return dotGit;
    case platform::PathKind::File:
        break;
    default:
        return {};
    }
    QByteArray text;
    if (platform::ReadSmallFile(dotGit, true, 1 << 16, &text) != 0 || !text.startsWith("gitdir:"))
        return {};
    QByteArray gitDir = Trimmed(text.mid(7));
    if (gitDir.isEmpty())
        return {};
    if (!gitDir.startsWith('/'))
        gitDir.prepend(folder);
    QByteArray common;
    if (platform::ReadSmallFile(gitDir + "/commondir", true, 1 << 16, &common) == 0)
    {
        common = Trimmed(common);
        if (!common.isEmpty())
            return common.startsWith('/') ? common : gitDir + '/' + common;
    }
    return gitDir;
}

// The folders of GIT_CEILING_DIRECTORIES without symbolic links, each ending with "/".
QList<QByteArray> Ceilings()
{
    QList<QByteArray> out;
    for (const QByteArray& entry : qgetenv("GIT_CEILING_DIRECTORIES").split(':'))
    {
        QByteArray real = entry.startsWith('/') ? platform::RealPath(entry) : QByteArray();
        if (real.isEmpty())
            continue;
        if (!real.endsWith('/'))
            real += '/';
        out.push_back(real);
    }
    return out;
}

} // namespace

std::size_t GitIgnore::Hash::operator()(const QString& s) const
{
    return qHash(s);
}

GitIgnore::GitIgnore(const QString& root)
    : m_root(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'))
    , m_rootBytes(platform::EncodePath(m_root))
    , m_serial(++g_serial)
{
    Place place;
    QByteArray real = platform::RealPath(m_rootBytes);
    if (!real.isEmpty())
    {
        if (!real.endsWith('/'))
            real += '/';
        // The nearest folder at or above the root that holds ".git" is the top of its work tree.
        // The search stops below a folder of GIT_CEILING_DIRECTORIES, as git's own does.
        const QList<QByteArray> ceilings = Ceilings();
        qsizetype top = real.size();
        QByteArray gitDir;
        for (;;)
        {
            gitDir = GitDirOf(real.left(top));
            if (!gitDir.isEmpty() || top <= 1)
                break;
            top = real.lastIndexOf('/', top - 2) + 1;
            if (ceilings.contains(real.left(top)))
                break;
        }
        if (!gitDir.isEmpty())
        {
            m_workTree =
                platform::DecodeName(real.constData(), std::size_t(top > 1 ? top - 1 : top));
            // The folders from the top down to the root, each with its own files.
            IgnoreRules rules;
            Load(gitDir + "/info/exclude", true, rules);
            place.InRepository = true;
            for (qsizetype end = top;;)
            {
                const QByteArray folder = real.left(end);
                Load(folder + ".gitignore", false, rules);
                Load(folder + ".ignore", false, rules);
                place.Rel = folder.mid(top);
                if (!rules.IsEmpty())
                    place.Rules = std::make_shared<const Node>(
                        Node{place.Rules, std::move(rules), std::size_t(place.Rel.size())});
                rules = IgnoreRules();
                if (end == real.size())
                    break;
                end = real.indexOf('/', end) + 1;
            }
        }
    }
    if (!place.InRepository)
    {
        IgnoreRules rules;
        Load(m_rootBytes + ".ignore", false, rules);
        if (!rules.IsEmpty())
            place.Rules = std::make_shared<const Node>(Node{nullptr, std::move(rules), 0});
    }
    m_places.emplace(QString(), std::move(place));
}

GitIgnore::~GitIgnore() = default;

void GitIgnore::Load(const QByteArray& path, bool followLinks, IgnoreRules& rules) const
{
    QByteArray text;
    const int error = platform::ReadSmallFile(path, followLinks, kIgnoreFileLimit, &text);
    if (error == ENOENT || error == ENOTDIR)
        return;
    if (error != 0)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_unreadable.push_back({platform::DecodeName(path.constData(), path.size()), error});
        return;
    }
    rules.AddFile(std::string_view(text.constData(), std::size_t(text.size())));
}

GitIgnore::Place GitIgnore::ReadPlace(const QByteArray& folder, const Place& above,
                                      const QByteArray& step) const
{
    Place place;
    IgnoreRules rules;
    const QByteArray gitDir = GitDirOf(folder);
    if (!gitDir.isEmpty())
    {
        // Another repository: nothing from above counts inside it.
        place.InRepository = true;
        Load(gitDir + "/info/exclude", true, rules);
    }
    else
    {
        place = above;
        place.Rel += step;
    }
    if (place.InRepository)
        Load(folder + ".gitignore", false, rules);
    Load(folder + ".ignore", false, rules);
    if (!rules.IsEmpty())
        place.Rules = std::make_shared<const Node>(
            Node{place.Rules, std::move(rules), std::size_t(place.Rel.size())});
    return place;
}

GitIgnore::Place GitIgnore::PlaceOf(QStringView below) const
{
    Place above;
    qsizetype aboveLen = below.size();
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (;;)
        {
            // Looked up without a copy of the text.
            const auto it = m_places.find(QString::fromRawData(below.data(), aboveLen));
            if (it != m_places.end())
            {
                above = it->second;
                break;
            }
            aboveLen = aboveLen < 2 ? 0 : below.lastIndexOf(u'/', aboveLen - 2) + 1;
        }
    }
    if (aboveLen == below.size())
        return above; // read before
    const QString path = below.toString();
    const QByteArray step = platform::EncodePath(path.mid(aboveLen));
    Place place = ReadPlace(m_rootBytes + platform::EncodePath(path), above, step);
    if (place.InRepository != above.InRepository || place.Rules != above.Rules
        || place.Rel.isEmpty())
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_places.emplace(path, place); // a second reader of the same folder keeps the first
    }
    return place;
}

bool GitIgnore::Ignored(const QString& parent, const QString& name, bool isFolder) const
{
    if (name == QLatin1String(".git"))
        return true;
    LastFolder& f = t_last;
    if (f.Owner != m_serial || f.Parent.size() != parent.size()
        || (f.Parent.constData() != parent.constData() && f.Parent != parent))
    {
        if (!parent.startsWith(m_root))
            return false;
        const Place place = PlaceOf(QStringView(parent).mid(m_root.size()));
        f.Owner = m_serial;
        f.Parent = parent;
        f.Rules = place.Rules;
        f.Path.assign(place.Rel.constData(), std::size_t(place.Rel.size()));
        f.FolderLen = f.Path.size();
    }
    if (!f.Rules)
        return false;
    f.Path.resize(f.FolderLen);
    AppendName(f.Path, name);
    const std::string_view path(f.Path);
    for (const Node* n = static_cast<const Node*>(f.Rules.get()); n != nullptr; n = n->Up.get())
    {
        switch (n->Rules.Match(path.substr(n->BaseLen), f.FolderLen - n->BaseLen, isFolder))
        {
        case IgnoreRules::Verdict::Ignored:
            return true;
        case IgnoreRules::Verdict::Kept:
            return false;
        case IgnoreRules::Verdict::None:
            break;
        }
    }
    return false;
}

std::vector<GitIgnore::Unreadable> GitIgnore::UnreadableFiles() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_unreadable;
}

} // namespace ornivo::cli
