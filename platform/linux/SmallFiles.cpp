/*
 * Resolves paths and reads whole regular files into memory through POSIX calls. Failure travels in
 * the return value: an empty array from RealPath, an errno number from ReadSmallFile, where 0
 * means success.
 */
#include "platform/SmallFiles.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ornivo::platform
{

QByteArray RealPath(const QByteArray& path)
{
    char* real = ::realpath(path.constData(), nullptr);
    if (real == nullptr)
        return {};
    QByteArray out(real);
    std::free(real);
    return out;
}

int ReadSmallFile(const QByteArray& path, bool followLinks, std::size_t limit, QByteArray* bytes)
{
    bytes->clear();
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
    // Without followLinks a link as the last component makes the open fail; links among the parent
    // folders are still followed.
    const int fd = ::open(path.constData(), flags);
    if (fd < 0)
        return errno;
    struct stat st;
    int error = 0;
    // The checks use the open descriptor, so the file examined is the one read, even if the path
    // is replaced meanwhile.
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    else if (std::size_t(st.st_size) > limit)
        error = EFBIG;
    if (error == 0)
    {
        bytes->resize(qsizetype(st.st_size));
        qsizetype done = 0;
        while (done < bytes->size())
        {
            const ssize_t n = ::read(fd, bytes->data() + done, std::size_t(bytes->size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                error = errno;
                break;
            }
            if (n == 0)
                break; // the file shrank meanwhile: keep what was there
            done += n;
        }
        // If 100 bytes were expected and 60 arrived, 60 remain.
        bytes->truncate(done);
        if (error != 0)
            bytes->clear();
    }
    ::close(fd);
    return error;
}

} // namespace ornivo::platform
