#include "engine/filter/PruneRules.h"

#include "platform/FileSystem.h"
#include "platform/SmallFiles.h"

#include <QList>
#include <algorithm>
#include <cctype>
#include <cerrno>

namespace ornivo::filter
{

// One folder's ignore-file rules, linked to the nearest folder above with rules in the same
// repository.
struct PruneRules::Node
{
    std::shared_ptr<const Node> Up;
    IgnoreRules Rules;
    std::size_t BaseLen; // length of the folder's path within its repository, "/" included
};

struct PruneRules::Folder
{
    std::shared_ptr<const Node> Rules; // the innermost ignore-file rules that apply; null: none
    // The folder's path ("" or "dir/sub/") from the outermost base: the top of the work tree
    // when the target folder lies in one, else the target folder.
    std::string Path;
    std::size_t RelAt = 0;     // where its path within its repository begins in Path
    std::size_t BelowAt = 0;   // where its path below the target folder begins in Path
    qsizetype WalkLen = 0;     // length of its path as the walk names it, "/" included
    bool InRepository = false; // .gitignore files count
};

namespace
{

// What a folder's ".git" makes of it, as git judges it while walking a work tree.
struct GitDir
{
    bool Repository = false;
    QByteArray Dir; // the git folder whose info/exclude counts; may be empty in a repository
};

bool IsFolder(const QByteArray& path)
{
    return platform::KindOfPath(path) == platform::PathKind::Folder;
}

// What git takes for a HEAD: a branch below refs/ or an object name.
bool IsHead(const QByteArray& text)
{
    if (text.startsWith("ref:"))
        return text.mid(4).trimmed().startsWith("refs/");
    const QByteArray id = text.trimmed();
    return (id.size() == 40 || id.size() == 64)
           && std::all_of(id.begin(), id.end(), [](char c) { return std::isxdigit(c & 0xFF); });
}

// A folder a "gitdir:" line may name: its own HEAD, and objects and refs in the shared folder
// (its "commondir", for linked work trees and submodules). Anything else, a device or a
// missing path included, is no repository for git.
QByteArray CheckedGitDir(const QByteArray& dir)
{
    QByteArray text;
    if (platform::ReadSmallFile(dir + "/HEAD", true, 1 << 12, &text) != 0 || !IsHead(text))
        return {};
    QByteArray common = dir;
    if (platform::ReadSmallFile(dir + "/commondir", true, 1 << 16, &text) == 0)
    {
        text = text.trimmed();
        if (!text.isEmpty())
            common = text.startsWith('/') ? text : dir + '/' + text;
    }
    if (!IsFolder(common + "/objects") || !IsFolder(common + "/refs"))
        return {};
    return common;
}

// What the ".git" of `folder` (ending with "/") makes of it. A ".git" folder always makes a
// repository; a ".git" file only when it names a git folder, or when it cannot be read at all
// (git then takes it for a repository it cannot open).
GitDir GitDirOf(const QByteArray& folder)
{
    const QByteArray dotGit = folder + ".git";
    switch (platform::KindOfPath(dotGit))
    {
    case platform::PathKind::Folder:
        return {true, dotGit};
    case platform::PathKind::Regular:
        break;
    default:
        return {};
    }
    QByteArray text;
    switch (platform::ReadSmallFile(dotGit, true, 1 << 16, &text))
    {
    case 0:
        break;
    case ENOENT:
    case ENOTDIR:
    case EFBIG:
    case EINVAL:
    case EISDIR:
        return {};
    default:
        return {true, {}};
    }
    if (!text.startsWith("gitdir:"))
        return {};
    QByteArray dir = text.mid(7).trimmed();
    if (dir.isEmpty())
        return {};
    if (!dir.startsWith('/'))
        dir.prepend(folder);
    const QByteArray common = CheckedGitDir(dir);
    if (common.isEmpty())
        return {};
    return {true, common};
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

QByteArray WithSlash(QByteArray path)
{
    if (!path.endsWith('/'))
        path += '/';
    return path;
}

} // namespace

PruneRules::PruneRules(const QString& root, IgnoreRules excludes, bool ignoreFiles)
    : m_excludes(std::move(excludes))
    , m_ignoreFiles(ignoreFiles)
{
    auto folder = std::make_shared<Folder>();
    const QByteArray rootBytes = WithSlash(platform::EncodePath(root));
    QByteArray real = ignoreFiles ? platform::RealPath(rootBytes) : QByteArray();
    if (!real.isEmpty())
    {
        real = WithSlash(real);
        // The nearest folder at or above the root that holds ".git" is the top of its work tree.
        // The search stops below a folder of GIT_CEILING_DIRECTORIES, as git's own does.
        const QList<QByteArray> ceilings = Ceilings();
        qsizetype top = real.size();
        GitDir git;
        for (;;)
        {
            git = GitDirOf(real.left(top));
            if (git.Repository || top <= 1)
                break;
            top = real.lastIndexOf('/', top - 2) + 1;
            if (ceilings.contains(real.left(top)))
                break;
        }
        if (git.Repository)
        {
            m_workTree =
                platform::DecodeName(real.constData(), std::size_t(top > 1 ? top - 1 : top));
            // The folders from the top down to the root, each with its own files.
            IgnoreRules rules;
            if (!git.Dir.isEmpty())
                Load(git.Dir + "/info/exclude", true, rules);
            folder->InRepository = true;
            for (qsizetype end = top;;)
            {
                const QByteArray at = real.left(end);
                Load(at + ".gitignore", false, rules);
                Load(at + ".ignore", false, rules);
                folder->Path.assign(at.constData() + top, std::size_t(end - top));
                if (!rules.IsEmpty())
                    folder->Rules = std::make_shared<const Node>(
                        Node{folder->Rules, std::move(rules), folder->Path.size()});
                rules = IgnoreRules();
                if (end == real.size())
                    break;
                end = real.indexOf('/', end) + 1;
            }
            folder->BelowAt = folder->Path.size();
        }
    }
    if (ignoreFiles && !folder->InRepository)
    {
        IgnoreRules rules;
        Load(rootBytes + ".ignore", false, rules);
        if (!rules.IsEmpty())
            folder->Rules = std::make_shared<const Node>(Node{nullptr, std::move(rules), 0});
    }
    m_root = std::move(folder);
}

PruneRules::~PruneRules() = default;

void PruneRules::Load(const QByteArray& path, bool followLinks, IgnoreRules& rules) const
{
    QByteArray text;
    const int error = platform::ReadSmallFile(path, followLinks, kMaxRulesFileBytes, &text);
    if (error == ENOENT || error == ENOTDIR)
        return;
    std::size_t longLine = 0;
    if (error == 0)
        longLine = rules.AddFile(std::string_view(text.constData(), std::size_t(text.size())));
    if (error == 0 && longLine == 0)
        return;
    const std::lock_guard<std::mutex> lock(m_unreadableMutex);
    m_unreadable.push_back(
        {platform::DecodeName(path.constData(), std::size_t(path.size())), error, longLine});
}

PruneRules::FolderRef PruneRules::Enter(const Folder* parent, const QString& path) const
{
    const qsizetype walkLen = path.size() + (path.endsWith(QLatin1Char('/')) ? 0 : 1);
    if (parent == nullptr)
    {
        auto root = std::make_shared<Folder>(*m_root);
        root->WalkLen = walkLen;
        return root;
    }
    auto folder = std::make_shared<Folder>(*parent);
    folder->WalkLen = walkLen;
    folder->Path += platform::EncodePath(path.mid(parent->WalkLen, walkLen - 1 - parent->WalkLen))
                        .toStdString();
    folder->Path += '/';
    if (!m_ignoreFiles)
        return folder;
    const QByteArray bytes = WithSlash(platform::EncodePath(path));
    IgnoreRules rules;
    const GitDir git = GitDirOf(bytes);
    if (git.Repository)
    {
        // Another repository: nothing from above counts inside it.
        folder->Rules = nullptr;
        folder->InRepository = true;
        folder->RelAt = folder->Path.size();
        if (!git.Dir.isEmpty())
            Load(git.Dir + "/info/exclude", true, rules);
    }
    if (folder->InRepository)
        Load(bytes + ".gitignore", false, rules);
    Load(bytes + ".ignore", false, rules);
    if (!rules.IsEmpty())
        folder->Rules = std::make_shared<const Node>(
            Node{folder->Rules, std::move(rules), folder->Path.size() - folder->RelAt});
    return folder;
}

bool PruneRules::Pruned(const Folder& rules, const QString& name, bool isFolder) const
{
    if (m_ignoreFiles && name == QLatin1String(".git"))
        return true;
    if (m_excludes.IsEmpty() && !rules.Rules)
        return false;
    // The entry's path from the outermost base, made in a buffer each reading thread keeps.
    thread_local std::string path;
    path.assign(rules.Path);
    AppendName(path, name);
    const std::string_view whole(path);
    const std::size_t nameAt = rules.Path.size();
    if (!m_excludes.IsEmpty())
    {
        switch (m_excludes.Match(whole.substr(rules.BelowAt), nameAt - rules.BelowAt, isFolder))
        {
        case IgnoreRules::Verdict::Ignored:
            return true;
        case IgnoreRules::Verdict::Kept:
            return false;
        case IgnoreRules::Verdict::None:
            break;
        }
    }
    const std::string_view rel = whole.substr(rules.RelAt);
    const std::size_t relNameAt = nameAt - rules.RelAt;
    for (const Node* n = rules.Rules.get(); n != nullptr; n = n->Up.get())
    {
        switch (n->Rules.Match(rel.substr(n->BaseLen), relNameAt - n->BaseLen, isFolder))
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

std::vector<PruneRules::Unreadable> PruneRules::UnreadableFiles() const
{
    const std::lock_guard<std::mutex> lock(m_unreadableMutex);
    return m_unreadable;
}

} // namespace ornivo::filter
