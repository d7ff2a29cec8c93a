/*
 * Turns exclusion globs into anchored regular expressions and tests the entries of a walk against
 * them. AddFromFile feeds its lines through Add, so both sources share one list and the same
 * checks. Matches stops at the first glob that fits. Add takes no lock, so the list must be
 * complete before threads start matching.
 */
#include "engine/filter/ExcludeGlobs.h"

#include <QFile>

namespace ornivo::cli
{

bool ExcludeGlobs::Add(const QString& glob, QString* error)
{
    QString pattern = glob;
    const bool foldersOnly = pattern.endsWith(QLatin1Char('/'));
    if (foldersOnly)
        pattern.chop(1);
    // Tested after the trailing "/" is cut but before the leading one is: "/build/" becomes
    // "build", folders only and by path, so it matches at the top but not "src/build".
    const bool byPath = pattern.contains(QLatin1Char('/'));
    if (pattern.startsWith(QLatin1Char('/')))
        pattern.remove(0, 1);
    // "/" ends up empty here, and "a//" still ends with "/" after one cut; both are refused.
    if (pattern.isEmpty() || pattern.endsWith(QLatin1Char('/')))
    {
        *error = QStringLiteral("malformed --exclude glob: \"%1\"").arg(glob);
        return false;
    }
    // An unclosed "[" gives an invalid expression: a typo must not silently exclude nothing.
    QRegularExpression expression(QRegularExpression::wildcardToRegularExpression(pattern));
    if (!expression.isValid())
    {
        *error = QStringLiteral("malformed --exclude glob: \"%1\"").arg(glob);
        return false;
    }
    expression.optimize(); // compiled once, before the walk
    m_globs.push_back({expression, foldersOnly, byPath});
    return true;
}

bool ExcludeGlobs::AddFromFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        *error = QStringLiteral("cannot read the --exclude-from file %1: %2")
                     .arg(path, file.errorString());
        return false;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray line : lines)
    {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        // The untrimmed line is passed on, so spaces around a glob are part of it. A bad line ends
        // the reading, but globs from earlier lines stay in the list.
        if (!Add(QString::fromUtf8(line), error))
        {
            error->append(QStringLiteral(" in ") + path);
            return false;
        }
    }
    return true;
}

bool ExcludeGlobs::Matches(QStringView below, const QString& name, bool isFolder) const
{
    QString path; // made only when a path glob asks for it
    const std::lock_guard<std::mutex> lock(m_matching);
    for (const Glob& g : m_globs)
    {
        if (g.FoldersOnly && !isFolder)
            continue;
        if (!g.ByPath)
        {
            if (g.Expression.match(name).hasMatch())
                return true;
            continue;
        }
        // Built at most once per call, then reused by later path globs.
        if (path.isEmpty())
            path = below.toString() + name;
        if (g.Expression.match(path).hasMatch())
            return true;
    }
    return false;
}

} // namespace ornivo::cli
