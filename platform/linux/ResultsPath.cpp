// Path checks with lstat/stat, a non-blocking open for reading, and flock on the folder.
#include "platform/ResultsPath.h"

#include "platform/FileSystem.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ornivo::platform
{

namespace
{

PathKind KindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return PathKind::Regular;
    if (S_ISDIR(mode))
        return PathKind::Folder;
    return PathKind::Special;
}

// The folder whose lock guards the file: that of the link's target when the path is a link
// to an existing file, else that of the path itself.
QByteArray LockFolder(const QString& resultsPath)
{
    const QByteArray path = EncodePath(resultsPath);
    if (char* real = ::realpath(path.constData(), nullptr))
    {
        QByteArray resolved(real);
        std::free(real);
        return resolved.left(resolved.lastIndexOf('/') + 1);
    }
    // A new file: its folder, resolved too, so that "list.txt" and "./r.json" (or the same
    // folder reached through a link) name one folder and one lock.
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : path.left(slash + 1);
    if (char* real = ::realpath(folder.constData(), nullptr))
    {
        QByteArray resolved(real);
        std::free(real);
        return resolved.endsWith('/') ? resolved : resolved + '/';
    }
    return folder;
}

} // namespace

PathKind KindOfPath(const QString& path)
{
    return KindOfPath(EncodePath(path));
}

PathKind KindOfPath(const QByteArray& bytes)
{
    struct stat st;
    if (::lstat(bytes.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PathKind::Absent : PathKind::Unknown;
    if (!S_ISLNK(st.st_mode))
        return KindOfMode(st.st_mode);
    if (::stat(bytes.constData(), &st) == 0)
        return KindOfMode(st.st_mode);
    return errno == ENOENT ? PathKind::DanglingLink : PathKind::Unknown;
}

bool OpenRegularFile(const QString& path, QFile& file, QString* error)
{
    // O_NONBLOCK: opening a FIFO returns at once instead of waiting for a writer; a regular
    // file ignores the flag.
    const int fd = ::open(EncodePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        *error = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
    {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
    return true;
}

ResultsLock::~ResultsLock()
{
    for (const int fd : m_fds)
        if (fd >= 0)
            ::close(fd); // releases the lock
}

std::unique_ptr<ResultsLock> ResultsLock::Acquire(const QString& resultsPath, int waitMs,
                                                  const std::function<void()>& waiting)
{
    return Acquire(QStringList{resultsPath}, waitMs, waiting);
}

std::unique_ptr<ResultsLock> ResultsLock::Acquire(const QStringList& outputPaths, int waitMs,
                                                  const std::function<void()>& waiting)
{
    std::vector<QByteArray> folders;
    for (const QString& path : outputPaths)
        if (!path.isEmpty())
            folders.push_back(LockFolder(path));
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    std::unique_ptr<ResultsLock> lock(new ResultsLock);
    QElapsedTimer waited;
    waited.start();
    for (const QByteArray& folder : folders)
    {
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        lock->m_fds.push_back(fd);
        if (fd < 0)
            continue;
        for (;;)
        {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                break;
            if (errno != EWOULDBLOCK && errno != EINTR)
                break; // a file system without locks: nothing to wait for
            if (waited.elapsed() >= waitMs)
                return nullptr;
            if (waiting)
                waiting();
            QThread::msleep(20);
        }
    }
    return lock;
}

} // namespace ornivo::platform
