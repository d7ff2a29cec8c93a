#pragma once
// What the walk leaves out altogether: the --exclude globs and, with --gitignore, what git
// would ignore in a work tree (and what .ignore files name). One matcher (IgnoreRules) for
// both: an --exclude glob is a line of an ignore file in the target folder that comes after
// every other line, so it decides first.
//
// Inside a git work tree (the target folder or a folder above it holds ".git", a folder or a
// "gitdir:" file naming a folder) the ignore files are .git/info/exclude, then each folder's
// .gitignore and then its .ignore, from the top of the work tree down to the entry's folder;
// the last matching line decides (the search for ".git" stops below the folders of
// GIT_CEILING_DIRECTORIES, as git's does). A folder below that holds its own ".git" is another
// repository: inside it only its own files count. A "gitdir:" file that names no folder (a
// device, a missing path, no "gitdir:" line) makes no repository, as for git. Outside any work
// tree only .ignore files count, from the target folder down. ".git" itself is left out.
// core.excludesFile and the user's global ignore file are not read. An ignore file that exists
// but cannot be read (or is a symbolic link, which git does not follow either, or is over
// kMaxRulesFileBytes) counts as empty and is remembered; a line over kMaxGlobBytes is left out
// and remembered.
//
// The rules of a folder are made once, when the walk enters it, from its parent's and its own
// ignore files, and handed down to its subfolders: matching takes no lock and looks nothing up.
#include "engine/filter/IgnoreRules.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ornivo::filter
{

class PruneRules
{
public:
    // One folder's rules; immutable, shared by the scans of its subfolders.
    struct Folder;
    using FolderRef = std::shared_ptr<const Folder>;

    // `root`: the target folder as the walk names it. `excludes`: the --exclude lines.
    // `ignoreFiles` (--gitignore): reads the ignore files from the top of the root's work tree
    // down to it now, and each folder's when the walk enters it.
    PruneRules(const QString& root, IgnoreRules excludes, bool ignoreFiles);
    ~PruneRules();
    PruneRules(const PruneRules&) = delete;
    PruneRules& operator=(const PruneRules&) = delete;

    // The rules of the folder `path` (as the walk names it) entered from `parent`, its ignore
    // files read; null `parent`: `path` is the target folder. Safe on several threads at once.
    FolderRef Enter(const Folder* parent, const QString& path) const;

    // True when the entry `name` of the folder with `rules` is to be left out. Takes no lock.
    bool Pruned(const Folder& rules, const QString& name, bool isFolder) const;

    // The top of the work tree holding the root (no symbolic links), or empty.
    QString WorkTree() const { return m_workTree; }

    struct Unreadable
    {
        QString Path;
        int Error;            // errno; EFBIG: over kMaxRulesFileBytes
        std::size_t Line = 0; // not 0: that line is over kMaxGlobBytes (and left out)
    };
    // Ignore files taken as empty, or with a line left out, in the order met.
    std::vector<Unreadable> UnreadableFiles() const;

private:
    struct Node;

    void Load(const QByteArray& path, bool followLinks, IgnoreRules& rules) const;

    IgnoreRules m_excludes;
    bool m_ignoreFiles;
    std::shared_ptr<const Folder> m_root; // WalkLen not yet known
    QString m_workTree;
    mutable std::vector<Unreadable> m_unreadable;
    mutable std::mutex m_unreadableMutex; // taken only when an ignore file could not be used
};

} // namespace ornivo::filter
