/*
 * Splits paths at their last "/" as plain text, and asks the file system through Qt only to test
 * or create.
 */
#include "base/PathTerms.h"

#include <QDir>
#include <QFileInfo>

namespace ornivo
{

QString ExtractFilePath(const QString& path)
{
    // Without a "/" the index is -1, so left(0) is empty and ExtractFileName's mid(0) is the whole
    // path.
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractFileName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractFileExt(const QString& path)
{
    const QString name = ExtractFileName(path);
    // Searching the name alone keeps folder dots out: "/a.b/c" has no extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString WithTrailingSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool DirectoryExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool FileExists(const QString& path)
{
    // A results path ending in "/" never names a file, even if stat() would strip the slash.
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool CreateDir(const QString& path)
{
    // mkdir creates no missing parents.
    return !path.isEmpty() && QDir().mkdir(path);
}

} // namespace ornivo
