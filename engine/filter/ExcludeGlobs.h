#pragma once
// --exclude and --exclude-from: globs naming entries the walk leaves out altogether.
#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <mutex>
#include <vector>

namespace ornivo::cli
{

class ExcludeGlobs
{
public:
    // A glob with a "/" before its end is matched against the path below the target folder (a
    // leading "/" is dropped), any other against the name; a trailing "/" matches folders only.
    // "*" and "?" do not match "/". False with `error` for an empty or malformed glob.
    bool Add(const QString& glob, QString* error);
    // One glob a line; blank lines and lines beginning with "#" are skipped.
    bool AddFromFile(const QString& path, QString* error);
    bool IsEmpty() const { return m_globs.empty(); }

    // `below`: the folder's path below the target folder, empty or ending with "/". Safe on
    // several reading threads at once.
    bool Matches(QStringView below, const QString& name, bool isFolder) const;

private:
    struct Glob
    {
        QRegularExpression Expression;
        bool FoldersOnly;
        bool ByPath;
    };
    std::vector<Glob> m_globs;
    // Qt does not promise that one expression may match on several threads at once.
    mutable std::mutex m_matching;
};

} // namespace ornivo::cli
