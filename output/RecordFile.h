#pragma once
// --json and --csv: one record per listed folder and file, streamed into a temporary file beside
// the target and put in place only by Commit, like the results file.
#include "output/RecordWriter.h"

#include <QFile>
#include <QString>
#include <memory>

namespace ornivo
{
struct WalkRecord;
namespace platform
{
class AtomicFile;
}
} // namespace ornivo

namespace ornivo::output
{

class RecordFile
{
public:
    using Format = RecordWriter::Format;

    // header.Root: the target folder as the walk was given it; paths are written relative to it.
    // `path` "-": standard output, written as the records come and not replaced by anything.
    RecordFile(const QString& path, Format format, const RecordHeader& header);
    ~RecordFile();

    bool Open(QString* error); // creates the temporary file; nothing else is written yet
    void Write(const WalkRecord& record);
    // Writes what is left into the temporary file; false: it failed, and the file at `path`
    // is left as it was.
    bool Finish(QString* error, bool stopped = false);
    bool Commit(QString* error); // false: the file at `path` was left as it was
    void Cancel();
    const QString& Path() const { return m_path; }

private:
    QString m_path;
    Format m_format;
    RecordHeader m_header;
    std::unique_ptr<platform::AtomicFile> m_file; // null for standard output ("-")
    QFile m_stdout;
    QIODevice* m_out = nullptr;             // where the records go: the file's device or m_stdout
    std::unique_ptr<RecordWriter> m_writer; // formats the records into m_out
    bool m_finished = false;
};

} // namespace ornivo::output
