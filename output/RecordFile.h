#pragma once
// --json and --csv: one record per listed folder and file, streamed into a temporary file beside
// the target and put in place only by Commit, like the results file.
#include "base/ThreadPool.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringEncoder>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <string>

namespace ornivo
{
struct WalkRecord;
}

namespace ornivo::cli
{

class RecordFile
{
public:
    enum class Format
    {
        Json,      // one document: an array of objects
        JsonLines, // one object a line
        Csv,       // RFC 4180, a header row first
    };

    // `root`: the target folder as the walk was given it; paths are written relative to it.
    RecordFile(const QString& path, Format format, const QString& root);
    ~RecordFile();

    bool Open(QString* error); // creates the temporary file; nothing else is written yet
    void Write(const WalkRecord& record);
    // Writes what is left into the temporary file; false: it failed, and the file at `path`
    // is left as it was.
    bool Finish(QString* error);
    bool Commit(QString* error); // false: the file at `path` was left as it was
    void Cancel();
    const QString& Path() const { return m_path; }

private:
    void Flush();
    void Reserve(std::size_t n); // room for n more bytes at m_buf + m_len
    void Append(const char* data, std::size_t n);
    const QByteArray& FolderPath(const QString& folder, bool* raw);
    void NameUtf8(QStringView text, bool* raw);
    void WaitForSync();

    QString m_path;
    Format m_format;
    QString m_root;          // with a trailing "/"
    QString m_plain;         // without it, as the target folder's record names it
    QString m_folder;        // the last record's folder, and its path below the target
    QByteArray m_folderPath; // null until the first record
    bool m_folderRaw = false;
    std::string m_folderJson; // m_folderPath escaped for a JSON string
    std::unique_ptr<QSaveFile> m_file;
    // The records not yet written: filled in place, without a size check per byte.
    std::unique_ptr<char[]> m_buf;
    std::size_t m_len = 0;
    std::size_t m_cap = 0;
    std::string m_name; // the current record's name in UTF-8 (m_nameLen bytes), kept for its room
    std::size_t m_nameLen = 0;
    // Each name on its own: nothing carries over from one to the next.
    QStringEncoder m_toUtf8{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
    // The last time written of each field, by its second: neighbouring records mostly share it.
    struct TimeText
    {
        std::uint64_t Secs = ~std::uint64_t(0);
        char Text[24] = {};
        std::size_t Len = 0;
    };
    TimeText m_times[3];
    TaskGroup m_sync;    // from Finish on: the file's data is being synced (output thread)
    int m_syncError = 0; // why that sync failed (errno), read after waiting for m_sync
    bool m_first = true;
    bool m_failed = false;
    bool m_finished = false;
};

} // namespace ornivo::cli
