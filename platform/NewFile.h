#pragma once
// A file that appears complete or not at all, and never over a name that exists: the bytes go
// to a temporary file beside the target, renamed to the target's name only when finished.
#include <QByteArray>
#include <QString>
#include <cstdio>

namespace ornivo::platform
{

class NoClobberFile
{
public:
    NoClobberFile() = default;
    ~NoClobberFile(); // removes the temporary file unless it took the target's name
    NoClobberFile(const NoClobberFile&) = delete;
    NoClobberFile& operator=(const NoClobberFile&) = delete;

    // Creates a new, empty temporary file beside target (permissions as for any new file) and
    // opens it for writing; false with the system's reason when it cannot.
    bool Open(const QString& target, QString& reason);
    std::FILE* Stream() const { return m_stream; }
    // Flushes the stream to the disk and closes it; false with the system's reason when a
    // byte may be missing.
    bool Finish(QString& reason);

    enum class Placed
    {
        Done,
        Exists, // the target's name was taken meanwhile; nothing was replaced
        Failed  // reason says why
    };
    // Gives the finished temporary file the target's name, unless that name exists.
    Placed Place(QString& reason);

private:
    QByteArray m_target;
    QByteArray m_temp; // empty once placed or removed
    std::FILE* m_stream = nullptr;
};

} // namespace ornivo::platform
