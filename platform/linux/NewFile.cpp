/*
 * Writes a new file under a temporary name in the target's folder and gives it the final name only
 * if that name is free. The calls go in the order Open, writing to the stream, Finish, Place. The
 * temporary file belongs to the object until Place succeeds, and the destructor deletes it
 * otherwise.
 */
#include "platform/NewFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ornivo::platform
{
namespace
{

// The mask can only be read by setting it, so it is put back at once.
mode_t CurrentUmask()
{
    const mode_t m = umask(0);
    umask(m);
    return m;
}

QString Reason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Renames without replacing: a name taken meanwhile is never overwritten. File systems without
// RENAME_NOREPLACE get a check followed by a plain rename.
int RenameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (access(to.constData(), F_OK) == 0)
    {
        // Place tells a taken name from other failures by errno, which a successful access() does
        // not set.
        errno = EEXIST;
        return -1;
    }
    return std::rename(from.constData(), to.constData());
}

} // namespace

NoClobberFile::~NoClobberFile()
{
    if (m_stream)
        std::fclose(m_stream);
    if (!m_temp.isEmpty())
        unlink(m_temp.constData());
}

bool NoClobberFile::Open(const QString& target, QString& reason)
{
    const QFileInfo fi(target);
    m_target = QFile::encodeName(target);
    // A short name, so a target name near the length limit still gets a temporary file.
    QByteArray temp = QFile::encodeName(fi.absolutePath() + QStringLiteral("/.ornivo-jpg-XXXXXX"));
    const int fd = mkstemp(temp.data());
    if (fd < 0)
    {
        reason = Reason(errno);
        return false;
    }
    m_temp = temp;
    // mkstemp creates the file for its owner only; this gives it the usual rights, 0644 under a
    // mask of 022.
    fchmod(fd, 0666 & ~CurrentUmask());
    m_stream = fdopen(fd, "wb");
    if (!m_stream)
    {
        reason = Reason(errno);
        ::close(fd);
        return false;
    }
    return true;
}

bool NoClobberFile::Finish(QString& reason)
{
    int error = 0;
    if (std::fflush(m_stream) != 0 || fsync(fileno(m_stream)) != 0)
        error = errno;
    if (std::fclose(m_stream) != 0 && error == 0)
        error = errno;
    // fclose ends the stream even when it fails, so the destructor must not close it again. The
    // first error is the one reported.
    m_stream = nullptr;
    if (error != 0)
        reason = Reason(error);
    return error == 0;
}

NoClobberFile::Placed NoClobberFile::Place(QString& reason)
{
    if (RenameNoReplace(m_temp, m_target) == 0)
    {
        m_temp.clear();
        return Placed::Done;
    }
    if (errno == EEXIST)
        return Placed::Exists;
    reason = Reason(errno);
    return Placed::Failed;
}

} // namespace ornivo::platform
