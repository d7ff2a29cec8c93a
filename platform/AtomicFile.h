#pragma once
// The one way every output is written: the bytes go to a file without a name beside the
// target, which takes the target's name only in Commit, when every byte reached the disk. A
// failed or cut write leaves any old file as it was; a run killed while writing leaves nothing.
#include "base/FileError.h"
#include "base/ThreadPool.h"

#include <QFile>
#include <QString>
#include <memory>

namespace ornivo::platform
{

class AtomicFile
{
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile(); // Cancel unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Checks the path and creates the temporary file. Only a regular file is replaced; a link to
    // one is written through (its target replaced, the link kept); absent is made. A FIFO,
    // device, socket or folder, or a link to one, and a link that leads nowhere are refused
    // (the reason says which) and nothing is created. An existing file's permissions are kept.
    bool Open(FileError* error);
    // Unbuffered: a write the disk refuses fails at once, where the writer sees it, never later
    // in a flush that could go unnoticed.
    QIODevice& Device() { return m_file; }
    int Handle() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    bool SetPermissions(unsigned mode, FileError* error); // e.g. 0755 for a script
    // Starts syncing what was written on the output thread, so the disk works while the caller
    // goes on; nothing may be written after it. Commit waits for that sync.
    void SyncInBackground();
    // Puts the file in place: syncs its data (or waits for the background sync, whose failure
    // is told only once, so it fails the commit), then renames it over the target. False: the
    // target is as it was.
    bool Commit(FileError* error);
    void Cancel(); // drops what was written; the target is untouched
    const QString& Path() const { return m_path; }

private:
    bool Fail(FileError* error, const QString& reason);

    QString m_path;      // as the caller named it
    QByteArray m_target; // what is replaced: the path, or a link's final target
    QByteArray m_named;  // the temporary's name while it has one; empty for a nameless one
    QFile m_file;
    int m_fd = -1;
    TaskGroup m_sync;       // the background sync, while it runs
    bool m_syncing = false; // the output thread took it
    int m_syncError = 0;    // why it failed (errno), read after waiting for m_sync
};

} // namespace ornivo::platform
