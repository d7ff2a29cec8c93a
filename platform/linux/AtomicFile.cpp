// The temporary is opened with O_TMPFILE: it has no name while it is written, so a run killed
// then leaves nothing behind. Commit links it under a fixed hidden name beside the target and
// renames that over the target, with the catchable signals held back between the two; only a
// kill that cannot be caught (SIGKILL, power loss) can leave the hidden name, and the next
// commit to the same target removes it first. File systems without O_TMPFILE get a named
// hidden temporary instead.
#include "platform/AtomicFile.h"

#include "platform/FileSync.h"
#include "platform/FileSystem.h"

#include <QRandomGenerator>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ornivo::platform
{

namespace
{

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Holds back every signal that can be held for as long as it lives (on this thread).
class HeldSignals
{
public:
    HeldSignals()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &m_old);
    }
    ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t m_old;
};

// Gives the nameless file `fd` the name `name`; false with errno set.
bool LinkNameless(int fd, const QByteArray& name)
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    // No /proc: the direct form, which needs a capability most users lack.
    return ::linkat(fd, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0;
}

} // namespace

AtomicFile::AtomicFile(const QString& path)
    : m_path(path)
{
}

AtomicFile::~AtomicFile()
{
    Cancel();
}

bool AtomicFile::Fail(FileError* error, const QString& reason)
{
    if (error)
        *error = FileError{reason, m_path};
    return false;
}

bool AtomicFile::Open(FileError* error)
{
    Cancel();
    const QByteArray path = EncodePath(m_path);
    struct stat st;
    bool exists = false;
    m_target = path;
    if (::lstat(path.constData(), &st) == 0)
    {
        if (S_ISLNK(st.st_mode))
        {
            if (::stat(path.constData(), &st) != 0)
                return Fail(error, errno == ENOENT
                                       ? QStringLiteral("a symbolic link to a file that does "
                                                        "not exist")
                                       : SystemReason(errno));
            if (S_ISREG(st.st_mode))
            {
                char* real = ::realpath(path.constData(), nullptr);
                if (real == nullptr)
                    return Fail(error, SystemReason(errno));
                m_target = QByteArray(real);
                std::free(real);
            }
        }
        if (S_ISDIR(st.st_mode))
            return Fail(error, QStringLiteral("a folder"));
        if (!S_ISREG(st.st_mode))
            return Fail(error, QStringLiteral("not a regular file (a pipe, socket or device)"));
        exists = true;
    }
    else if (errno != ENOENT)
        return Fail(error, SystemReason(errno));

    const qsizetype slash = m_target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray("./") : m_target.left(slash + 1);
    int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
    {
        const QByteArray base = m_target.mid(slash + 1);
        for (int tries = 0; fd < 0 && tries < 100; ++tries)
        {
            m_named = folder + '.' + base + ".ornivo-"
                      + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
            fd = ::open(m_named.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0)
            m_named.clear();
    }
    if (fd < 0)
        return Fail(error, SystemReason(errno));
    if (exists)
        (void)::fchmod(fd, st.st_mode & 07777); // as before; a failure only loses that
    if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                     QFileDevice::DontCloseHandle))
    {
        ::close(fd);
        Cancel();
        return Fail(error, m_file.errorString());
    }
    m_fd = fd;
    return true;
}

bool AtomicFile::SetPermissions(unsigned mode, FileError* error)
{
    if (m_fd < 0 || ::fchmod(m_fd, mode_t(mode)) == 0)
        return true;
    return Fail(error, SystemReason(errno));
}

void AtomicFile::SyncInBackground()
{
    if (m_fd < 0 || m_syncing)
        return;
    m_syncError = 0;
    // Without an output thread the commit syncs, as it would anyway.
    m_syncing = m_sync.TryRunOnOutput([this, fd = m_fd] { m_syncError = SyncFileData(fd); });
}

bool AtomicFile::Commit(FileError* error)
{
    if (m_fd < 0)
        return Fail(error, QStringLiteral("not open for writing"));
    m_sync.Wait();
    const bool synced = m_syncing;
    m_syncing = false;
    const int syncError = synced ? m_syncError : (::fsync(m_fd) == 0 ? 0 : errno);
    if (syncError != 0)
    {
        Cancel();
        return Fail(error, SystemReason(syncError));
    }
    int why = 0;
    {
        const HeldSignals held;
        if (!m_named.isEmpty())
        {
            if (::rename(m_named.constData(), m_target.constData()) == 0)
                m_named.clear();
            else
                why = errno;
        }
        else
        {
            const qsizetype slash = m_target.lastIndexOf('/');
            const QByteArray name =
                m_target.left(slash + 1) + '.' + m_target.mid(slash + 1) + ".ornivo-new";
            // Another writer of the same target may take the name between the two steps.
            for (int tries = 0; tries < 100; ++tries)
            {
                ::unlink(name.constData()); // a leftover of a run killed right here
                if (!LinkNameless(m_fd, name))
                {
                    why = errno;
                    if (why == EEXIST)
                        continue;
                    break;
                }
                if (::rename(name.constData(), m_target.constData()) == 0)
                {
                    why = 0;
                    break;
                }
                why = errno;
                if (why != ENOENT)
                {
                    ::unlink(name.constData());
                    break;
                }
            }
        }
    }
    if (why != 0)
    {
        Cancel();
        return Fail(error, SystemReason(why));
    }
    m_file.close();
    ::close(m_fd);
    m_fd = -1;
    return true;
}

void AtomicFile::Cancel()
{
    m_sync.Wait(); // the sync still holds the descriptor
    m_syncing = false;
    if (m_file.isOpen())
        m_file.close();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_named.isEmpty())
        ::unlink(m_named.constData());
    m_named.clear();
}

} // namespace ornivo::platform
