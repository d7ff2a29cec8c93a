#include "base/ThreadPool.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace ornivo
{

namespace
{
// A walk keeps at most this many requests in flight on its own (a slow network mount).
constexpr int kUsualInFlight = 64;
} // namespace

ThreadPool& ThreadPool::Shared()
{
    static ThreadPool* pool = new ThreadPool; // never freed: see the header
    return *pool;
}

ThreadPool::ThreadPool()
    : m_cap(DefaultCap())
{
}

int ThreadPool::Cores()
{
    return std::max(1, int(std::thread::hardware_concurrency()));
}

int ThreadPool::DefaultCap()
{
    // The readers, as many helpers spreading a folder's stats, and one thread per core.
    return 2 * kUsualInFlight + Cores();
}

void ThreadPool::SetCap(int threads)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cap = std::max(1, threads);
}

int ThreadPool::Cap() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cap;
}

bool ThreadPool::TryRun(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Every queued task has a thread that will take it: an idle one, or one just started.
    if (m_tasks.size() < std::size_t(m_idle))
    {
        m_tasks.push_back(std::move(task));
        m_work.notify_one();
        return true;
    }
    if (m_threads - m_idle >= m_cap)
        return false;
    try
    {
        std::thread([this] { Work(); }).detach();
    }
    catch (const std::system_error&)
    {
        return false;
    }
    ++m_threads;
    ++m_idle;
    m_tasks.push_back(std::move(task));
    return true;
}

void ThreadPool::Work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        m_work.wait(lock, [this] { return !m_tasks.empty(); });
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        --m_idle;
        lock.unlock();
        task();
        task = nullptr; // what it holds is let go before the thread counts as idle
        lock.lock();
        ++m_idle;
    }
}

bool ThreadPool::TryRunOnOutput(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_outputStarted)
    {
        try
        {
            std::thread([this] { Output(); }).detach();
        }
        catch (const std::system_error&)
        {
            return false;
        }
        m_outputStarted = true;
    }
    m_outputTasks.push_back(std::move(task));
    m_output.notify_one();
    return true;
}

void ThreadPool::Output()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        m_output.wait(lock, [this] { return !m_outputTasks.empty(); });
        std::function<void()> task = std::move(m_outputTasks.front());
        m_outputTasks.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
    }
}

std::function<void()> TaskGroup::Counted(std::function<void()> task)
{
    return [this, task = std::move(task)]() mutable
    {
        task();
        task = nullptr; // what it holds is let go while the group still waits
        Ended();
    };
}

void TaskGroup::Ended()
{
    // Told under the lock: once the count is 0 the waiter may free the group.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (--m_running == 0)
        m_ended.notify_all();
}

bool TaskGroup::TryRun(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_running;
    }
    if (ThreadPool::Shared().TryRun(Counted(std::move(task))))
        return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_running;
    return false;
}

bool TaskGroup::TryRunOnOutput(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_running;
    }
    if (ThreadPool::Shared().TryRunOnOutput(Counted(std::move(task))))
        return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_running;
    return false;
}

void TaskGroup::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ended.wait(lock, [this] { return m_running == 0; });
}

} // namespace ornivo
