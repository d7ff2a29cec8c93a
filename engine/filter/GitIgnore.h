#pragma once
// --gitignore: what git would ignore in a work tree (and what .ignore files name) is left out
// of the walk.
//
// Inside a git work tree (the target folder or a folder above it holds ".git", a folder or a
// "gitdir:" file) the rules are .git/info/exclude, then each folder's .gitignore and then its
// .ignore, from the top of the work tree down to the entry's folder; the last matching line
// decides (the search for ".git" stops below the folders of GIT_CEILING_DIRECTORIES, as git's
// does). A folder below that holds its own ".git" is another repository: inside it only its
// own files count. Outside any work tree only .ignore files count, from the target folder down.
// ".git" itself is always left out. core.excludesFile and the user's global ignore file are
// not read. An ignore file that exists but cannot be read (or is a symbolic link, which git
// does not follow either) counts as empty and is remembered for --verbose.
#include "engine/filter/IgnoreRules.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace ornivo::cli
{

class GitIgnore
{
public:
    // `root`: the target folder as the walk names it. Reads the ignore files from the top of
    // its work tree down to it.
    explicit GitIgnore(const QString& root);
    ~GitIgnore();
    GitIgnore(const GitIgnore&) = delete;
    GitIgnore& operator=(const GitIgnore&) = delete;

    // True when the entry `name` of the folder `parent` (the root or a path below it, ending
    // with "/") is to be left out. A folder's own ignore files are read at the first call for
    // one of its entries, once. Safe on several threads at once: between folders a lock is
    // taken once per folder, the matching itself shares nothing that changes.
    bool Ignored(const QString& parent, const QString& name, bool isFolder) const;

    // The top of the work tree holding the root (no symbolic links), or empty.
    QString WorkTree() const { return m_workTree; }

    struct Unreadable
    {
        QString Path;
        int Error; // errno
    };
    // Ignore files taken as empty because they could not be read, in the order met.
    std::vector<Unreadable> UnreadableFiles() const;

private:
    struct Node;
    struct Place;
    struct Hash
    {
        std::size_t operator()(const QString& s) const;
    };

    Place PlaceOf(QStringView below) const;
    Place ReadPlace(const QByteArray& folder, const Place& above, const QByteArray& step) const;
    void Load(const QByteArray& path, bool followLinks, IgnoreRules& rules) const;

    QString m_root; // ends with "/"
    QByteArray m_rootBytes;
    QString m_workTree;
    std::uint64_t m_serial; // tells this instance's entries in a thread's cache
    // Folders whose rules or repository differ from their parent's, by path below the root;
    // "" (the root) is always there.
    mutable std::unordered_map<QString, Place, Hash> m_places;
    mutable std::vector<Unreadable> m_unreadable;
    mutable std::mutex m_mutex;
};

} // namespace ornivo::cli
