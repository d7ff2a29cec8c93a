#pragma once
// The records of a walk (--json, --json-lines, --csv) as bytes on any QIODevice: the file
// writer gives it its temporary file, tests a device of their own.
#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringEncoder>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <string>

namespace ornivo
{
struct WalkRecord;
}

namespace ornivo::output
{

// What a record file says about the run that made it (JSON and JSON Lines; CSV has no room).
struct RecordHeader
{
    QString Root;        // the target folder as given
    QDateTime Time;      // the listing's header time, kept with its offset from UTC
    QString Version;     // the program's
    QString DateKind;    // creation, access or write
    QStringList Options; // the flags that shaped the listing, as command-line words
};

class RecordWriter
{
public:
    enum class Format
    {
        Json,      // one document: an array of objects
        JsonLines, // one object a line
        Csv,       // RFC 4180, a header row first
    };

    // `root`: the target folder as the walk was given it; paths are written relative to it.
    // The device must be open for writing and outlive the writer.
    RecordWriter(QIODevice& device, Format format, const QString& root);

    void Begin(const RecordHeader& header); // what comes before the first record
    void Write(const WalkRecord& record);
    // What comes after the last record (whether the walk was stopped short), and everything
    // still held sent to the device; false when a write to the device failed (then or before).
    bool End(bool stopped = false);
    bool Failed() const { return m_failed; }

private:
    void Flush();
    void Reserve(std::size_t n); // room for n more bytes at m_buf + m_len
    void Append(const char* data, std::size_t n);
    const QByteArray& FolderPath(const QString& folder, bool* raw);
    void NameUtf8(QStringView text, bool* raw);

    QIODevice& m_device;
    Format m_format;
    QString m_root;          // with a trailing "/"
    QString m_plain;         // without it, as the target folder's record names it
    QString m_folder;        // the last record's folder, and its path below the target
    QByteArray m_folderPath; // null until the first record
    bool m_folderRaw = false;
    std::string m_folderJson; // m_folderPath escaped for a JSON string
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
    QString m_current; // the folder of the last record that gave a path (JSON)
    std::uint64_t m_count = 0;
    bool m_first = true;
    bool m_failed = false;
};

} // namespace ornivo::output
