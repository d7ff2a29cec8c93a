/*
 * Carries walk records to their destination: standard output, or a temporary file that takes the
 * target's place only on commit. Opening picks the device and starts the writer on it; records
 * given without a writer are dropped. Finishing writes the end mark and starts a sync for a real
 * file, committing finishes first if that was not done, and destruction cancels what was not
 * committed.
 */
#include "output/RecordFile.h"

#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstring>

namespace ornivo::output
{

RecordFile::RecordFile(const QString& path, Format format, const RecordHeader& header)
    : m_path(path)
    , m_format(format)
    , m_header(header)
{
}

RecordFile::~RecordFile()
{
    Cancel();
}

bool RecordFile::Open(QString* error)
{
    QIODevice* out = nullptr;
    if (m_path == QLatin1String("-"))
    {
        if (!m_stdout.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
        {
            *error = QStringLiteral("cannot write to standard output");
            return false;
        }
        out = &m_stdout;
    }
    else
    {
        m_file = std::make_unique<platform::AtomicFile>(m_path);
        FileError why;
        if (!m_file->Open(&why))
        {
            *error = QStringLiteral("cannot write %1: %2").arg(m_path, why.Reason);
            m_file.reset();
            return false;
        }
        out = &m_file->Device();
    }
    m_out = out;
    m_writer = std::make_unique<RecordWriter>(*out, m_format, m_header.Root);
    m_writer->Begin(m_header);
    return true;
}

void RecordFile::Write(const WalkRecord& record)
{
    if (m_writer)
        m_writer->Write(record);
}

bool RecordFile::Finish(QString* error, bool stopped)
{
    if (!m_writer)
        return false;
    // Unbuffered: nothing is held back, so every failed write has been seen.
    if (!m_writer->End(stopped))
    {
        *error = m_out->errorString();
        // The error text is copied before this call, because Cancel drops the device it comes
        // from.
        Cancel();
        return false;
    }
    m_finished = true;
    if (!m_file)
        return true;            // standard output: nothing to sync or replace
    m_file->SyncInBackground(); // on the disk while the listing is written
    return true;
}

bool RecordFile::Commit(QString* error)
{
    // Finish may already have run, perhaps with its stopped mark; m_finished keeps a second end
    // mark from being written.
    if (!m_finished && !Finish(error))
        return false;
    if (!m_file)
    {
        m_writer.reset();
        m_out = nullptr;
        return true;
    }
    FileError why;
    const bool ok = m_file->Commit(&why);
    if (!ok)
        *error = why.Reason;
    m_writer.reset();
    m_file.reset();
    m_out = nullptr;
    return ok;
}

void RecordFile::Cancel()
{
    // The writer was built on the device m_file owns, so it goes before the file does.
    m_writer.reset();
    m_out = nullptr;
    if (!m_file)
        return;
    m_file->Cancel(); // removes the temporary file, touches nothing else
    m_file.reset();
}

} // namespace ornivo::output
