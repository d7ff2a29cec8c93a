#pragma once
// Reading a results file without blocking on what is not a file,
// and the advisory lock that keeps two builds from merging into one file at once.
#include "platform/PathKind.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QFile;

namespace ornivo::platform
{

// Opens an existing regular file for reading. Anything else is refused with `error` set, and
// never opened in a way that could wait (a FIFO without a writer would block for ever).
bool OpenRegularFile(const QString& path, QFile& file, QString* error);

// An exclusive advisory lock on the folder that holds the results file (a link's target's
// folder), held from reading the old file to renaming the new one over it. Other builds wait
// for it; tools that do not ask for the lock are not held back.
class ResultsLock
{
public:
    ~ResultsLock();
    ResultsLock(const ResultsLock&) = delete;
    ResultsLock& operator=(const ResultsLock&) = delete;

    // Tries for up to waitMs, calling `waiting` between tries; null when another holder kept
    // it that long. A folder that cannot be opened gives a lock that holds nothing: there the
    // write fails on its own or nobody else can write either.
    static std::unique_ptr<ResultsLock> Acquire(const QString& resultsPath, int waitMs,
                                                const std::function<void()>& waiting);
    // One lock for all of a run's outputs: the folders of all of them, each once, taken in one
    // fixed order (so two runs never wait on each other in a circle). Two runs whose outputs
    // share a folder put theirs in place one run after the other, never interleaved.
    static std::unique_ptr<ResultsLock> Acquire(const QStringList& outputPaths, int waitMs,
                                                const std::function<void()>& waiting);

private:
    ResultsLock() = default;
    std::vector<int> m_fds;
};

} // namespace ornivo::platform
