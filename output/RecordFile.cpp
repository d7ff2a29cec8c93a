#include "output/RecordFile.h"

#include "engine/FolderWalk.h"
#include "engine/SizeDateText.h"
#include "platform/FileSync.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace ornivo::cli
{

namespace
{

constexpr std::size_t kChunk = 1 << 18;
// More than a record holds besides its path and name.
constexpr std::size_t kRecordRoom = 1024;

// Names keep their bytes: invalid UTF-8 was decoded to U+DC80..U+DCFF, which have no UTF-8 form.
bool HasRawBytes(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            return true;
    return false;
}

QByteArray Utf8Of(QStringView text)
{
    if (!HasRawBytes(text))
        return text.toUtf8();
    QString shown = text.toString();
    for (QChar& c : shown)
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            c = QChar(0xFFFD);
    return shown.toUtf8();
}

// Bytes a JSON string cannot hold as they are.
constexpr bool NeedsJsonEscape(unsigned char c)
{
    return c < 0x20 || c == '"' || c == '\\' || c == 0x7F;
}

struct EscapeTable
{
    bool json[256] = {};
    bool csv[256] = {};
    constexpr EscapeTable()
    {
        for (int c = 0; c < 256; ++c)
        {
            json[c] = NeedsJsonEscape(static_cast<unsigned char>(c));
            csv[c] = c == '"' || c == ',' || c == '\n' || c == '\r';
        }
    }
};
constexpr EscapeTable kEscape;

template <std::size_t N>
char* Put(char* p, const char (&text)[N])
{
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

char* Put(char* p, const char* text, std::size_t n)
{
    std::memcpy(p, text, n);
    return p + n;
}

// A time that is not known is null in JSON and an empty field in CSV. Its text depends on its
// whole seconds only, so the last one of the field is kept.
template <typename TimeText>
char* PutIsoTime(char* p, platform::FileTime t, bool json, TimeText& last)
{
    constexpr platform::FileTime kTicksPerSecond = 10000000;
    const std::uint64_t secs = t / kTicksPerSecond;
    if (secs != last.Secs)
    {
        // Within the day of the last one only the time of day (at its fixed place) changes.
        if (last.Len == 20 && secs / 86400 == last.Secs / 86400)
        {
            const auto put = [](char* at, std::uint64_t value)
            {
                at[0] = char('0' + value / 10);
                at[1] = char('0' + value % 10);
            };
            const std::uint64_t daySecs = secs % 86400;
            put(last.Text + 11, daySecs / 3600);
            put(last.Text + 14, daySecs / 60 % 60);
            put(last.Text + 17, daySecs % 60);
        }
        else
            last.Len = std::size_t(WriteIsoTimeText(last.Text, t) - last.Text);
        last.Secs = secs;
    }
    if (!json)
        return Put(p, last.Text, last.Len);
    if (last.Len == 0)
        return Put(p, "null");
    *p++ = '"';
    p = Put(p, last.Text, last.Len);
    *p++ = '"';
    return p;
}

char* PutNumber(char* p, std::uint64_t n)
{
    return std::to_chars(p, p + 24, n).ptr;
}

// Runs that need no escaping are copied whole. Room: six bytes an input byte.
char* PutJsonEscaped(char* p, const char* s, std::size_t n)
{
    const char* const end = s + n;
    while (s < end)
    {
        const char* const run = s;
        while (s < end && !kEscape.json[static_cast<unsigned char>(*s)])
            ++s;
        p = Put(p, run, std::size_t(s - run));
        if (s == end)
            break;
        const auto c = static_cast<unsigned char>(*s++);
        *p++ = '\\';
        switch (c)
        {
        case '"':
        case '\\':
            *p++ = char(c);
            break;
        case '\n':
            *p++ = 'n';
            break;
        case '\t':
            *p++ = 't';
            break;
        case '\r':
            *p++ = 'r';
            break;
        default:
            static constexpr char kHex[] = "0123456789abcdef";
            p = Put(p, "u00");
            *p++ = kHex[c >> 4];
            *p++ = kHex[c & 15];
        }
    }
    return p;
}

bool NeedsCsvQuotes(const char* s, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (kEscape.csv[static_cast<unsigned char>(s[i])])
            return true;
    return false;
}

// Room: two bytes an input byte.
char* PutCsvQuoted(char* p, const char* s, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
    {
        if (s[i] == '"')
            *p++ = '"';
        *p++ = s[i];
    }
    return p;
}

const char* KindOf(const RecordFacts& e)
{
    if (e.IsDirectory())
        return "folder";
    return (e.Attributes & platform::kAttrSystem) ? "other" : "file";
}

} // namespace

RecordFile::RecordFile(const QString& path, Format format, const QString& root)
    : m_path(path)
    , m_format(format)
    , m_root(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'))
    , m_plain(root)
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
    m_cap = kChunk + kRecordRoom;
    m_buf = std::make_unique<char[]>(m_cap);
    m_len = 0;
    if (m_format == Format::Json)
        Append("[", 1);
    else if (m_format == Format::Csv)
    {
        static constexpr char kHeader[] =
            "path,name,kind,size,created,accessed,modified,hidden,system,readonly,depth,"
            "subfolders,files,name_hex,path_hex\r\n";
        Append(kHeader, sizeof kHeader - 1);
    }
    return true;
}

// A name in UTF-8 into m_name, reusing its room (a lone surrogate, as raw bytes of an invalid
// name are held, becomes U+FFFD).
void RecordFile::NameUtf8(QStringView text, bool* raw)
{
    const std::size_t room = std::size_t(m_toUtf8.requiredSpace(text.size()));
    if (m_name.size() < room)
        m_name.resize(room);
    m_nameLen = std::size_t(m_toUtf8.appendToBuffer(m_name.data(), text) - m_name.data());
    *raw = HasRawBytes(text);
}

// The path below the target folder of a record's folder ("" for the target itself), in UTF-8:
// the files of one folder come one after another, so it is made once for them.
const QByteArray& RecordFile::FolderPath(const QString& folder, bool* raw)
{
    if (folder != m_folder || m_folderPath.isNull())
    {
        m_folder = folder;
        const QString below =
            folder == m_plain || folder == m_root ? QString() : folder.mid(m_root.size());
        m_folderRaw = HasRawBytes(below);
        m_folderPath = Utf8Of(below);
        if (m_folderPath.isNull())
            m_folderPath = QByteArray(""); // not null: the cache is filled
        m_folderJson.resize(6 * std::size_t(m_folderPath.size()));
        char* const start = m_folderJson.data();
        m_folderJson.resize(std::size_t(
            PutJsonEscaped(start, m_folderPath.constData(), std::size_t(m_folderPath.size()))
            - start));
    }
    *raw = m_folderRaw;
    return m_folderPath;
}

void RecordFile::Write(const WalkRecord& r)
{
    if (!m_file)
        return;
    const RecordFacts& e = r.Entry;
    bool rawName = false;
    NameUtf8(r.Name, &rawName);
    bool rawFolder = false;
    const QByteArray& folder = FolderPath(r.Folder, &rawFolder);
    // The path below the target folder: "." for the target itself, and for a file its folder's
    // path, "/" and its name (the two parts, "" standing for an absent one).
    const char* pathA = folder.constData();
    std::size_t lenA = std::size_t(folder.size());
    const char* pathB = "";
    std::size_t lenB = 0;
    bool slash = false;
    if (r.IsFolder && folder.isEmpty())
    {
        pathA = ".";
        lenA = 1;
    }
    else if (!r.IsFolder)
    {
        slash = lenA != 0;
        pathB = m_name.data();
        lenB = m_nameLen;
    }
    const bool rawPath = r.IsFolder ? rawFolder : rawFolder || rawName;
    const auto hexPath = [&]
    {
        const QString below =
            r.Folder == m_plain || r.Folder == m_root ? QString() : r.Folder.mid(m_root.size());
        return platform::EncodePath(r.IsFolder || below.isEmpty() ? below
                                                                  : below + '/' + r.Name.toString())
            .toHex();
    };
    // Nothing (JSON null) when there is no size to give: a folder without totals, or a file
    // that could not be stat-ed.
    const bool sized = r.IsFolder ? r.Counted : e.Size != platform::kUnknownSize;
    const std::uint64_t size = r.IsFolder ? r.Total : e.Size;
    const platform::FileTime times[3] = {e.CreationTime, e.LastAccessTime, e.LastWriteTime};
    const bool hidden = e.Attributes & platform::kAttrHidden;
    const bool system = e.Attributes & platform::kAttrSystem;
    const bool readOnly = e.Attributes & platform::kAttrReadOnly;
    const bool counts = r.IsFolder && r.Counted;
    const char* const kind = KindOf(e);

    // Escaping at most sextuples the texts; the rest of a record is shorter than kRecordRoom.
    Reserve(6 * (lenA + lenB + m_nameLen) + kRecordRoom);
    char* p = m_buf.get() + m_len;
    if (m_format == Format::Csv)
    {
        if (NeedsCsvQuotes(pathA, lenA) || NeedsCsvQuotes(pathB, lenB))
        {
            *p++ = '"';
            p = PutCsvQuoted(p, pathA, lenA);
            if (slash)
                *p++ = '/';
            p = PutCsvQuoted(p, pathB, lenB);
            *p++ = '"';
        }
        else
        {
            p = Put(p, pathA, lenA);
            if (slash)
                *p++ = '/';
            p = Put(p, pathB, lenB);
        }
        *p++ = ',';
        if (NeedsCsvQuotes(m_name.data(), m_nameLen))
        {
            *p++ = '"';
            p = PutCsvQuoted(p, m_name.data(), m_nameLen);
            *p++ = '"';
        }
        else
            p = Put(p, m_name.data(), m_nameLen);
        *p++ = ',';
        p = Put(p, kind, std::strlen(kind));
        *p++ = ',';
        if (sized)
            p = PutNumber(p, size);
        for (int i = 0; i < 3; ++i)
        {
            *p++ = ',';
            p = PutIsoTime(p, times[i], false, m_times[i]);
        }
        p = hidden ? Put(p, ",true") : Put(p, ",false");
        p = system ? Put(p, ",true") : Put(p, ",false");
        p = readOnly ? Put(p, ",true,") : Put(p, ",false,");
        p = PutNumber(p, r.Depth);
        *p++ = ',';
        if (counts)
        {
            p = PutNumber(p, std::uint64_t(r.SubCount));
            *p++ = ',';
            p = PutNumber(p, std::uint64_t(r.FileCount));
        }
        else
            *p++ = ',';
        *p++ = ',';
        m_len = std::size_t(p - m_buf.get());
        if (rawName)
        {
            const QByteArray hex = platform::EncodePath(r.Name.toString()).toHex();
            Append(hex.constData(), std::size_t(hex.size()));
        }
        Append(",", 1);
        if (rawPath)
        {
            const QByteArray hex = hexPath();
            Append(hex.constData(), std::size_t(hex.size()));
        }
        Append("\r\n", 2);
    }
    else
    {
        if (m_format == Format::Json)
            p = m_first ? Put(p, "\n") : Put(p, ",\n");
        // A file's name is escaped once, for its path, and copied from there.
        p = Put(p, "{\"path\":\"");
        if (pathA == folder.constData())
            p = Put(p, m_folderJson.data(), m_folderJson.size());
        else
            p = PutJsonEscaped(p, pathA, lenA);
        if (slash)
            *p++ = '/';
        char* const nameAt = p;
        p = PutJsonEscaped(p, pathB, lenB);
        const std::size_t nameLen = std::size_t(p - nameAt);
        p = Put(p, "\",\"name\":\"");
        if (r.IsFolder)
            p = PutJsonEscaped(p, m_name.data(), m_nameLen);
        else
            p = Put(p, nameAt, nameLen);
        p = Put(p, "\",\"kind\":\"");
        p = Put(p, kind, std::strlen(kind));
        p = Put(p, "\",\"size\":");
        p = sized ? PutNumber(p, size) : Put(p, "null");
        p = Put(p, ",\"created\":");
        p = PutIsoTime(p, times[0], true, m_times[0]);
        p = Put(p, ",\"accessed\":");
        p = PutIsoTime(p, times[1], true, m_times[1]);
        p = Put(p, ",\"modified\":");
        p = PutIsoTime(p, times[2], true, m_times[2]);
        p = hidden ? Put(p, ",\"hidden\":true") : Put(p, ",\"hidden\":false");
        p = system ? Put(p, ",\"system\":true") : Put(p, ",\"system\":false");
        p = readOnly ? Put(p, ",\"readonly\":true") : Put(p, ",\"readonly\":false");
        p = Put(p, ",\"depth\":");
        p = PutNumber(p, r.Depth);
        if (counts)
        {
            p = Put(p, ",\"subfolders\":");
            p = PutNumber(p, std::uint64_t(r.SubCount));
            p = Put(p, ",\"files\":");
            p = PutNumber(p, std::uint64_t(r.FileCount));
        }
        m_len = std::size_t(p - m_buf.get());
        if (rawName)
        {
            const QByteArray field =
                ",\"name_hex\":\"" + platform::EncodePath(r.Name.toString()).toHex() + '"';
            Append(field.constData(), std::size_t(field.size()));
        }
        if (rawPath)
        {
            const QByteArray field = ",\"path_hex\":\"" + hexPath() + '"';
            Append(field.constData(), std::size_t(field.size()));
        }
        if (m_format == Format::JsonLines)
            Append("}\n", 2);
        else
            Append("}", 1);
    }
    m_first = false;
    if (m_len >= kChunk)
        Flush();
}

void RecordFile::Reserve(std::size_t n)
{
    if (m_cap - m_len >= n)
        return;
    Flush();
    if (m_cap >= n)
        return;
    m_cap = n;
    m_buf = std::make_unique<char[]>(m_cap);
}

void RecordFile::Append(const char* data, std::size_t n)
{
    Reserve(n);
    std::memcpy(m_buf.get() + m_len, data, n);
    m_len += n;
}

// A short write is followed by another, which tells why it could not go on.
void RecordFile::Flush()
{
    for (std::size_t done = 0; !m_failed && done < m_len;)
    {
        const qint64 n = m_file->write(m_buf.get() + done, qint64(m_len - done));
        if (n <= 0)
            m_failed = true;
        else
            done += std::size_t(n);
    }
    m_len = 0;
}

bool RecordFile::Finish(QString* error)
{
    if (!m_file)
        return false;
    if (m_format == Format::Json)
    {
        if (m_first)
            Append("]\n", 2);
        else
            Append("\n]\n", 3);
    }
    Flush();
    if (m_failed || !m_file->flush())
    {
        *error = m_file->errorString();
        Cancel();
        return false;
    }
    m_finished = true;
    // The rest goes to the disk while the listing is written; Commit waits for it.
    // No thread to be had: the commit's own sync does it.
    m_sync.TryRunOnOutput(
        [this, fd = m_file->handle()]
        {
            if (!platform::SyncFileData(fd))
                m_syncError = errno;
        });
    return true;
}

void RecordFile::WaitForSync()
{
    m_sync.Wait();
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
    m_file.reset();
}

} // namespace ornivo::cli
