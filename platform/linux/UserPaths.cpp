/*
 * Turns typed paths into absolute ones.
 */
#include "platform/UserPaths.h"

#include <QDir>

namespace ornivo::platform
{

QString ExpandHomeFolder(const QString& text)
{
    if (text == QLatin1String("~"))
        return QDir::homePath();
    // With home "/home/me", "~/Music" becomes "/home/me/Music", while "~bob/x" stays as typed.
    if (text.startsWith(QLatin1String("~/")))
        return QDir::homePath() + text.mid(1);
    return text;
}

QString AbsoluteFromWorkingFolder(const QString& path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    // cleanPath drops a trailing slash, so the one that marked a folder is put back.
    if (path.endsWith(QLatin1Char('/')) && !absolute.endsWith(QLatin1Char('/')))
        absolute += QLatin1Char('/');
    return absolute;
}

} // namespace ornivo::platform
