#pragma once
// A full volume without mount rights: while a FileSizeLimit lives, every write of this process
// that would make a file larger than the limit fails with EFBIG, as a write to a full disk
// fails with ENOSPC. Only the soft limit is lowered, which any user may do and undo, and the
// signal the kernel sends with the error is ignored so the process lives on. Root is held to
// the limit too, so these tests mean the same for every user.
#include <csignal>
#include <sys/resource.h>

namespace ornivo::test
{

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_saved = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        if (!m_saved)
            return;
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_old;
        lowered.rlim_cur =
            m_old.rlim_max == RLIM_INFINITY || bytes < m_old.rlim_max ? bytes : m_old.rlim_max;
        m_ok = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        if (!m_saved)
            return;
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok() const { return m_ok; }

    // For a child process (QProcess::setChildProcessModifier): the same limit, for its life.
    static void ApplyInChild(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0)
        {
            if (limit.rlim_max == RLIM_INFINITY || bytes < limit.rlim_max)
                limit.rlim_cur = bytes;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_saved = false;
    bool m_ok = false;
};

} // namespace ornivo::test
