#include "output/RecordFile.h"

#include "platform/FileSync.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace ornivo::cli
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
    m_file = std::make_unique<QSaveFile>(m_path);
    // Unbuffered: the records are sent in large chunks anyway, and a failed write is seen here.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    {
        *error = QStringLiteral("cannot write %1: %2").arg(m_path, m_file->errorString());
        m_file.reset();
        return false;
    }
    m_writer = std::make_unique<RecordWriter>(*m_file, m_format, m_header.Root);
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
    if (!m_file)
        return false;
    if (!m_writer->End(stopped) || !m_file->flush())
    {
        *error = m_file->errorString();
        Cancel();
        return false;
    }
    m_finished = true;
    // The rest goes to the disk while the listing is written; Commit waits for it.
    try
    {
        m_sync = std::thread(
            [this, fd = m_file->handle()]
            {
                if (!platform::SyncFileData(fd))
                    m_syncError = errno;
            });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the commit's own sync does it.
    }
    return true;
}

void RecordFile::WaitForSync()
{
    if (m_sync.joinable())
        m_sync.join();
}

bool RecordFile::Commit(QString* error)
{
    if (!m_finished && !Finish(error))
        return false;
    WaitForSync();
    // A failed sync is told once: the commit's own would not see it again.
    if (m_syncError != 0)
    {
        *error = QString::fromLocal8Bit(std::strerror(m_syncError));
        Cancel();
        return false;
    }
    const bool ok = m_file->commit();
    if (!ok)
        *error = m_file->errorString();
    m_writer.reset();
    m_file.reset();
    return ok;
}

void RecordFile::Cancel()
{
    WaitForSync();
    if (!m_file)
        return;
    m_file->cancelWriting();
    m_file->commit(); // after cancelWriting: removes the temporary file, touches nothing else
    m_writer.reset();
    m_file.reset();
}

} // namespace ornivo::cli
