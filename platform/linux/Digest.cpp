#include "platform/linux/Digest.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ornivo::platform
{

namespace
{

struct CloseFd
{
    int Fd;
    ~CloseFd() { ::close(Fd); }
};

struct FreeContext
{
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Large reads: a digest is bound by reading, and fewer calls leave more of the core to the
// sum. One buffer a thread, kept between files.
constexpr std::size_t kPiece = 1 << 20;

} // namespace

bool Sha256OfFile(const char* path, ContentDigest& digest, const std::atomic<bool>& stop)
{
    // Reading a file to sum it is no use of it: leave its access time alone where the system
    // lets us (only the owner may ask), as a backup tool does. O_NONBLOCK: a FIFO put in the
    // file's place since the scan must not hold the reader.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::open(path, kFlags | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::open(path, kFlags);
    if (fd < 0)
        return false;
    const CloseFd closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // OpenSSL's SHA-256 uses the processor's SHA instructions where it has them: several
    // times the speed of a portable implementation.
    const std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return false;
    thread_local std::unique_ptr<unsigned char[]> buffer;
    if (!buffer)
        buffer = std::make_unique<unsigned char[]>(kPiece);
    for (;;)
    {
        if (stop.load(std::memory_order_relaxed))
            return false; // a stopped run waits for no large file
        const ssize_t n = ::read(fd, buffer.get(), kPiece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.get(), std::size_t(n)) != 1)
            return false;
    }
    unsigned int length = 0;
    return EVP_DigestFinal_ex(context.get(), digest.data(), &length) == 1
           && length == digest.size();
}

} // namespace ornivo::platform
