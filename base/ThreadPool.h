#pragma once
// The process's one pool of worker threads, and the one output thread. Every piece of work
// that leaves the caller's thread goes through here: folder readers ahead of the walk, the
// stat blocks of a large folder, the second half of a large sort, the record writing and the
// sync of a written file. A thread that is done waits for the next task instead of ending, so
// a walk of many small folders starts few threads.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace ornivo
{

class ThreadPool
{
public:
    // The pool of the process. It is never torn down: a thread still waiting for work when the
    // process ends costs nothing, and no task can outlive what it works on (every caller
    // waits for its own tasks).
    static ThreadPool& Shared();

    // How many threads may be busy at once, over all callers together. The walk's requests in
    // flight are one task each, so the cap must cover them and the work beside them.
    void SetCap(int threads);
    int Cap() const;
    // The usual cap: room for the readers a walk keeps in flight, as many helpers for the stats
    // of their folders, and one thread per core beside them.
    static int DefaultCap();
    // Cores this process may use (at least 1).
    static int Cores();

    // Runs the task on an idle thread or a new one. False when the cap is reached or the
    // system gives no thread: the caller then does the work itself.
    bool TryRun(std::function<void()> task);

    // Tasks that run one at a time, in the order given, on a thread of their own (the output
    // thread): written records and the sync of a written file. False when no thread can be had.
    bool TryRunOnOutput(std::function<void()> task);

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

private:
    ThreadPool();
    void Work();
    void Output();

    mutable std::mutex m_mutex;
    std::condition_variable m_work;
    std::deque<std::function<void()>> m_tasks;
    int m_cap;
    int m_threads = 0; // started and not ended
    int m_idle = 0;    // waiting for a task
    std::deque<std::function<void()>> m_outputTasks;
    std::condition_variable m_output;
    bool m_outputStarted = false;
};

// Tasks started together and waited for together; the wait is in the destructor too, so a
// task never outlives what it was given.
class TaskGroup
{
public:
    TaskGroup() = default;
    ~TaskGroup() { Wait(); }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // As ThreadPool's; false: the task was not taken and the caller does the work.
    bool TryRun(std::function<void()> task);
    bool TryRunOnOutput(std::function<void()> task);
    // Until every task taken has ended.
    void Wait();

private:
    std::function<void()> Counted(std::function<void()> task);
    void Ended();

    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::size_t m_running = 0;
};

} // namespace ornivo
