/*
 * Answers questions about the volume behind a path: type, free space, label and mount root. The
 * free functions first climb to the nearest existing ancestor, so they also work for a file not
 * yet created. Of the VolumeQuery methods, only isOnCd climbs this way, through FileSystemType;
 * the others query the path as given.
 */
#include "platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <sys/statvfs.h>

namespace ornivo::platform
{

QString NearestExistingPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // If only "/mnt/a" exists, "/mnt/a/b/new.txt" climbs through "/mnt/a/b" to "/mnt/a". The root
    // is its own parent, which ends the loop.
    while (!QFileInfo::exists(p))
    {
        const QString parent = QFileInfo(p).path();
        if (parent == p)
            break;
        p = parent;
    }
    return p;
}

QString FileSystemType(const QString& path)
{
    const QString existing = NearestExistingPath(path);
    if (existing.isEmpty())
        return {};
    const QStorageInfo info(existing);
    return info.isValid() ? QString::fromLatin1(info.fileSystemType()) : QString();
}

std::optional<std::uint64_t> AvailableBytes(const QString& path)
{
    const QString existing = NearestExistingPath(path);
    if (existing.isEmpty())
        return std::nullopt;
    struct statvfs st
    {
    };
    if (::statvfs(QFile::encodeName(existing).constData(), &st) != 0)
        return std::nullopt;
    // f_bavail counts blocks open to unprivileged users, in units of f_frsize. Both are widened
    // first so the product is computed in 64 bits.
    return std::uint64_t(st.f_bavail) * std::uint64_t(st.f_frsize);
}

QString VolumeLabel(const QString& path)
{
    const QString existing = NearestExistingPath(path);
    if (existing.isEmpty())
        return {};
    const QStorageInfo info(existing);
    return info.isValid() ? info.name() : QString();
}

bool VolumeQuery::isOnCd(const QString& path) const
{
    if (path.isEmpty())
        return false;
    const QString type = FileSystemType(path);
    return type == QLatin1String("iso9660") || type == QLatin1String("udf");
}

QString VolumeQuery::mountRoot(const QString& folder) const
{
    const QStorageInfo info(folder);
    return info.isValid() ? info.rootPath() : QString();
}

bool VolumeQuery::volumeLabel(const QString& mountPoint, QString& label) const
{
    const QStorageInfo info(mountPoint);
    if (!info.isValid() || !info.isReady())
        return false;
    // An unlabelled volume still returns true, with an empty label.
    label = info.name();
    return true;
}

} // namespace ornivo::platform
