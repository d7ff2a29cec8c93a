#include "output/RecordWriter.h"

#include "engine/FolderWalk.h"
#include "engine/SizeDateText.h"
#include "platform/FileSystem.h"

#include <charconv>
#include <cstring>

namespace ornivo::output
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

// A time as nanoseconds since 1970-01-01 UTC, an integer of any size and sign, written from its
// seconds and their fraction so that no time overflows.
char* PutNanoseconds(char* p, platform::FileTime t)
{
    constexpr std::uint64_t kTicksPerSecond = 10000000;
    constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600;
    const std::uint64_t secs = t / kTicksPerSecond;
    const std::uint64_t nanos = t % kTicksPerSecond * 100;
    std::uint64_t high = 0; // whole seconds of the magnitude
    std::uint64_t low = 0;  // and its nanoseconds
    if (secs >= kSecondsFrom1601To1970)
    {
        high = secs - kSecondsFrom1601To1970;
        low = nanos;
    }
    else
    {
        // Before 1970: -(S s - f ns), written as -((S - 1) s + (1 s - f ns)).
        *p++ = '-';
        high = kSecondsFrom1601To1970 - secs;
        if (nanos != 0)
        {
            --high;
            low = 1000000000 - nanos;
        }
    }
    if (high == 0)
        return PutNumber(p, low);
    p = PutNumber(p, high);
    char digits[9];
    for (int i = 8; i >= 0; --i, low /= 10)
        digits[i] = char('0' + low % 10);
    return Put(p, digits, 9);
}

QByteArray JsonString(const QString& text)
{
    const QByteArray utf8 = Utf8Of(text);
    std::string out(6 * std::size_t(utf8.size()) + 2, '\0');
    char* p = out.data();
    *p++ = '"';
    p = PutJsonEscaped(p, utf8.constData(), std::size_t(utf8.size()));
    *p++ = '"';
    return QByteArray(out.data(), p - out.data());
}

// What the records were made from and with; in a JSON document the records follow inside it.
QByteArray HeaderJson(const RecordHeader& h, bool document)
{
    QByteArray out = "{\"format\":\"ornivo-records\",\"version\":2,\"root\":" + JsonString(h.Root);
    if (HasRawBytes(h.Root))
        out += ",\"root_hex\":\"" + platform::EncodePath(h.Root).toHex() + '"';
    const QDateTime at = h.Time.toOffsetFromUtc(h.Time.offsetFromUtc());
    out += ",\"time\":" + JsonString(at.toString(Qt::ISODateWithMs));
    out += ",\"ornivo\":" + JsonString(h.Version);
    out += ",\"dates\":" + JsonString(h.DateKind);
    out += ",\"options\":[";
    for (qsizetype i = 0; i < h.Options.size(); ++i)
        out += (i ? "," : "") + JsonString(h.Options.at(i));
    out += ']';
    out += document ? ",\"records\":[" : "}";
    return out;
}

const char* KindOf(const RecordFacts& e)
{
    if (e.IsDirectory())
        return "folder";
    return (e.Attributes & platform::kAttrSystem) ? "other" : "file";
}

} // namespace

RecordWriter::RecordWriter(QIODevice& device, Format format, const QString& root)
    : m_device(device)
    , m_format(format)
    , m_root(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'))
    , m_plain(root)
    , m_buf(std::make_unique<char[]>(kChunk + kRecordRoom))
    , m_cap(kChunk + kRecordRoom)
{
}

void RecordWriter::Begin(const RecordHeader& header)
{
    if (m_format != Format::Csv)
    {
        const QByteArray text = HeaderJson(header, m_format == Format::Json);
        Append(text.constData(), std::size_t(text.size()));
    }
    else
    {
        static constexpr char kHeader[] =
            "path,name,kind,size,created,accessed,modified,hidden,system,readonly,depth,"
            "subfolders,files,name_hex,path_hex\r\n";
        Append(kHeader, sizeof kHeader - 1);
    }
}

// A name in UTF-8 into m_name, reusing its room (a lone surrogate, as raw bytes of an invalid
// name are held, becomes U+FFFD).
void RecordWriter::NameUtf8(QStringView text, bool* raw)
{
    const std::size_t room = std::size_t(m_toUtf8.requiredSpace(text.size()));
    if (m_name.size() < room)
        m_name.resize(room);
    m_nameLen = std::size_t(m_toUtf8.appendToBuffer(m_name.data(), text) - m_name.data());
    *raw = HasRawBytes(text);
}

// The path below the target folder of a record's folder ("" for the target itself), in UTF-8:
// the files of one folder come one after another, so it is made once for them.
const QByteArray& RecordWriter::FolderPath(const QString& folder, bool* raw)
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

void RecordWriter::Write(const WalkRecord& r)
{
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
        const QString name = r.Name.toString();
        return platform::EncodePath(r.IsFolder        ? below
                                    : below.isEmpty() ? name
                                                      : below + '/' + name)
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
        // The header stands before the first record, on a line of its own.
        p = m_format == Format::Json && !m_first ? Put(p, ",\n") : Put(p, "\n");
        // A record in the folder of the one before gives its name only; any other its path
        // below the target folder, which becomes the folder of the records that follow (a
        // folder's own, or a file's folder).
        bool byName = false;
        if (r.IsFolder)
            m_current = r.Folder;
        else if (!m_current.isNull() && r.Folder == m_current)
            byName = true;
        else
            m_current = r.Folder;
        if (byName)
        {
            p = Put(p, "{\"n\":\"");
            p = PutJsonEscaped(p, m_name.data(), m_nameLen);
        }
        else
        {
            p = Put(p, "{\"p\":\"");
            if (pathA == folder.constData())
                p = Put(p, m_folderJson.data(), m_folderJson.size());
            else
                p = PutJsonEscaped(p, pathA, lenA);
            if (slash)
                *p++ = '/';
            p = PutJsonEscaped(p, pathB, lenB);
        }
        *p++ = '"';
        if (r.IsFolder)
            p = Put(p, ",\"k\":\"d\"");
        else if (system)
            p = Put(p, ",\"k\":\"o\"");
        if (sized)
        {
            p = Put(p, ",\"s\":");
            p = PutNumber(p, size);
        }
        static constexpr char kTimeKeys[3][7] = {",\"c\":", ",\"a\":", ",\"m\":"};
        for (int i = 2; i >= 0; --i)
            if (times[i] != platform::kUnknownTime)
            {
                p = Put(p, kTimeKeys[i], 5);
                p = PutNanoseconds(p, times[i]);
            }
        if (readOnly)
            p = Put(p, ",\"r\":1");
        if (e.Inode != 0)
        {
            p = Put(p, ",\"i\":");
            p = PutNumber(p, e.Inode);
        }
        if (!byName && r.Device != 0)
        {
            p = Put(p, ",\"d\":");
            p = PutNumber(p, r.Device);
        }
        if (counts)
        {
            p = Put(p, ",\"folders\":");
            p = PutNumber(p, std::uint64_t(r.SubCount));
            p = Put(p, ",\"files\":");
            p = PutNumber(p, std::uint64_t(r.FileCount));
        }
        if (r.IsFolder && r.Error != 0)
        {
            p = Put(p, ",\"e\":");
            p = PutNumber(p, std::uint64_t(r.Error));
        }
        *p++ = '}';
        m_len = std::size_t(p - m_buf.get());
        // Bytes of the name or path that are not UTF-8 (shown above as U+FFFD), as they are.
        if (byName ? rawName : rawPath)
        {
            const QByteArray field =
                ",\"x\":\"" + (byName ? platform::EncodePath(r.Name.toString()).toHex() : hexPath())
                + "\"}";
            m_len -= 1;
            Append(field.constData(), std::size_t(field.size()));
        }
        // A link's target, and its bytes when they are not UTF-8, as for names.
        if (!r.LinkTarget.isEmpty())
        {
            const QString target = r.LinkTarget.toString();
            QByteArray field = ",\"l\":" + JsonString(target);
            if (HasRawBytes(target))
                field += ",\"lx\":\"" + platform::EncodePath(target).toHex() + '"';
            field += '}';
            m_len -= 1;
            Append(field.constData(), std::size_t(field.size()));
        }
        if (r.Digest)
        {
            char field[80] = ",\"h\":\"";
            char* h = field + 6;
            static constexpr char kHex[] = "0123456789abcdef";
            for (const std::uint8_t b : *r.Digest)
            {
                *h++ = kHex[b >> 4];
                *h++ = kHex[b & 15];
            }
            *h++ = '"';
            *h++ = '}';
            m_len -= 1;
            Append(field, std::size_t(h - field));
        }
        ++m_count;
    }
    m_first = false;
    if (m_len >= kChunk)
        Flush();
}

void RecordWriter::Reserve(std::size_t n)
{
    if (m_cap - m_len >= n)
        return;
    Flush();
    if (m_cap >= n)
        return;
    m_cap = n;
    m_buf = std::make_unique<char[]>(m_cap);
}

void RecordWriter::Append(const char* data, std::size_t n)
{
    Reserve(n);
    std::memcpy(m_buf.get() + m_len, data, n);
    m_len += n;
}

// A short write is followed by another, which tells why it could not go on.
void RecordWriter::Flush()
{
    for (std::size_t done = 0; !m_failed && done < m_len;)
    {
        const qint64 n = m_device.write(m_buf.get() + done, qint64(m_len - done));
        if (n <= 0)
            m_failed = true;
        else
            done += std::size_t(n);
    }
    m_len = 0;
}

bool RecordWriter::End(bool stopped)
{
    if (m_format != Format::Csv)
    {
        // The last thing written: a file without it was cut short.
        const char* const end = stopped ? "\"stopped\"" : "\"complete\"";
        const QByteArray tail =
            (m_format == Format::Json ? QByteArray("\n],\"end\":") : QByteArray("\n{\"end\":"))
            + end + ",\"count\":" + QByteArray::number(m_count) + "}\n";
        Append(tail.constData(), std::size_t(tail.size()));
    }
    Flush();
    return !m_failed;
}

} // namespace ornivo::output
