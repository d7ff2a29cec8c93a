/*
 * Writes walk records to a file as a JSON array, as JSON lines or as CSV. Open starts a temporary
 * file and the format's opening text, Write adds one record to a memory chunk, Finish closes the
 * text and pushes it out, and Commit puts the file in place. A failed write is remembered and
 * reported by Finish, so the walk need not check after each record. Until Commit succeeds, an
 * older file at the path stays untouched, and destroying the object discards the unfinished one.
 */
#include "buildrun/cli/RecordFile.h"

#include "engine/FolderWalk.h"
#include "engine/SizeDateText.h"
#include "platform/FileSystem.h"

#include <charconv>

namespace ornivo::cli
{

namespace
{

constexpr qsizetype kChunk = 1 << 16;

// Names keep their bytes: invalid UTF-8 was decoded to U+DC80..U+DCFF, which have no UTF-8 form.
bool HasRawBytes(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            return true;
    return false;
}

// Each unit in the raw range is shown as U+FFFD, so a byte FF held as U+DCFF comes out as EF BF
// BD. That loses the byte, which is why Write can add hex fields.
QByteArray Utf8Of(const QString& text)
{
    if (!HasRawBytes(text))
        return text.toUtf8();
    QString shown = text;
    for (QChar& c : shown)
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            c = QChar(0xFFFD);
    return shown.toUtf8();
}

// A time that is not known is null in JSON and an empty field in CSV.
void AppendIsoTime(QByteArray& out, platform::FileTime t, bool json)
{
    // One spare byte on either side of the time text lets JSON quotes be set in place and the
    // whole sent in one append.
    char text[kMaxIsoTimeText + 2];
    char* const begin = text + 1;
    char* const end = WriteIsoTimeText(begin, t);
    if (end == begin)
    {
        if (json)
            out += "null";
        return;
    }
    if (!json)
    {
        out.append(begin, end - begin);
        return;
    }
    text[0] = '"';
    *end = '"';
    out.append(text, end + 1 - text);
}

void AppendNumber(QByteArray& out, std::uint64_t n)
{
    // The largest 64-bit number has 20 digits, so the conversion always fits. to_chars writes no
    // terminator; the length comes from the returned pointer.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, result.ptr - digits);
}

void JsonString(QByteArray& out, const QByteArray& utf8)
{
    out += '"';
    for (const char ch : utf8)
    {
        // Where char is signed, a UTF-8 byte such as C3 would be negative and be taken for a
        // control character below 0x20.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += ch;
        }
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7F)
            out += "\\u00" + QByteArray::number(c, 16).rightJustified(2, '0');
        else
            out += ch;
    }
    out += '"';
}

// Quotes are added only where a separator, quote or line break would split the field; a"b becomes
// "a""b".
void CsvField(QByteArray& out, const QByteArray& text)
{
    if (!text.contains('"') && !text.contains(',') && !text.contains('\n') && !text.contains('\r'))
    {
        out += text;
        return;
    }
    out += '"';
    for (const char ch : text)
    {
        if (ch == '"')
            out += '"';
        out += ch;
    }
    out += '"';
}

// The folder test comes first, so a folder with the system attribute is still "folder".
const char* KindOf(const platform::DirEntry& e)
{
    if (e.IsDirectory())
        return "folder";
    return (e.Attributes & platform::kAttrSystem) ? "other" : "file";
}

const char* Bool(bool b)
{
    return b ? "true" : "false";
}

} // namespace

// Both spellings of the target are kept, since a record may name it with or without the slash. For
// "/data", m_root is "/data/", and dropping its 6 characters from "/data/a/b" leaves "a/b".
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

// Must succeed before records are written: without an open file Write does nothing. JSON lines
// need no opening text, so a run without records leaves that file empty.
bool RecordFile::Open(QString* error)
{
    m_file = std::make_unique<QSaveFile>(m_path);
    if (!m_file->open(QIODevice::WriteOnly))
    {
        *error = QStringLiteral("cannot write %1: %2").arg(m_path, m_file->errorString());
        m_file.reset();
        return false;
    }
    m_chunk.reserve(kChunk + 4096);
    if (m_format == Format::Json)
        m_chunk += "[";
    else if (m_format == Format::Csv)
        m_chunk += "path,name,kind,size,created,accessed,modified,hidden,system,readonly,depth,"
                   "subfolders,files,name_hex,path_hex\r\n";
    return true;
}

// The path below the target folder of a record's folder ("" for the target itself), in UTF-8:
// the files of one folder come one after another, so it is made once for them.
const QByteArray& RecordFile::FolderPath(const QString& folder, bool* raw)
{
    // A null path means nothing is cached yet. The returned reference points into this cache and
    // holds the new folder's path after the next call.
    if (folder != m_folder || m_folderPath.isNull())
    {
        m_folder = folder;
        const QString below =
            folder == m_plain || folder == m_root ? QString() : folder.mid(m_root.size());
        m_folderRaw = HasRawBytes(below);
        m_folderPath = Utf8Of(below);
        if (m_folderPath.isNull())
            m_folderPath = QByteArray(""); // not null: the cache is filled
    }
    *raw = m_folderRaw;
    return m_folderPath;
}

void RecordFile::Write(const WalkRecord& r)
{
    if (!m_file)
        return;
    const platform::DirEntry& e = r.Entry;
    const bool rawName = HasRawBytes(e.Name);
    const QByteArray name = Utf8Of(e.Name);
    bool rawFolder = false;
    const QByteArray& folder = FolderPath(r.Folder, &rawFolder);
    // The path below the target folder: "." for the target itself.
    QByteArray path;
    // A folder record's Folder already ends in its own name, while a file's name has to be added.
    // The test for an empty folder avoids a leading slash for files directly in the target.
    if (r.IsFolder)
        path = folder.isEmpty() ? QByteArray(".") : folder;
    else
        path = folder.isEmpty() ? name : folder + '/' + name;
    // A folder's name is part of its path already; a file's path can be affected by either part.
    const bool rawPath = r.IsFolder ? rawFolder : rawFolder || rawName;
    const auto hexPath = [&]
    {
        const QString below =
            r.Folder == m_plain || r.Folder == m_root ? QString() : r.Folder.mid(m_root.size());
        return platform::EncodePath(r.IsFolder || below.isEmpty() ? below : below + '/' + e.Name)
            .toHex();
    };
    // Nothing (JSON null) when there is no size to give: a folder without totals, or a file
    // that could not be stat-ed.
    const bool sized = r.IsFolder ? r.Counted : e.Size != platform::kUnknownSize;
    const std::uint64_t size = r.IsFolder ? r.Total : e.Size;
    const platform::FileTime times[3] = {e.CreationTime, e.LastAccessTime, e.LastWriteTime};
    // The keys match the times by position, and the CSV header names its three time columns in the
    // same order.
    const char* const timeKeys[3] = {"created", "accessed", "modified"};

    if (m_format == Format::Csv)
    {
        // The fields must follow the header written by Open: 15 columns, so 14 commas whether or
        // not a value is known.
        CsvField(m_chunk, path);
        m_chunk += ',';
        CsvField(m_chunk, name);
        m_chunk += ',';
        m_chunk += KindOf(e);
        m_chunk += ',';
        // An unknown size leaves the field empty, since 0 would read as an empty file.
        if (sized)
            AppendNumber(m_chunk, size);
        for (const platform::FileTime t : times)
        {
            m_chunk += ',';
            AppendIsoTime(m_chunk, t, false);
        }
        m_chunk += ',';
        m_chunk += Bool(e.Attributes & platform::kAttrHidden);
        m_chunk += ',';
        m_chunk += Bool(e.Attributes & platform::kAttrSystem);
        m_chunk += ',';
        m_chunk += Bool(e.Attributes & platform::kAttrReadOnly);
        m_chunk += ',';
        AppendNumber(m_chunk, r.Depth);
        m_chunk += ',';
        if (r.IsFolder && r.Counted)
        {
            AppendNumber(m_chunk, std::uint64_t(r.SubCount));
            m_chunk += ',';
            AppendNumber(m_chunk, std::uint64_t(r.FileCount));
        }
        else
        {
            // Stands between the two empty count fields; without it the hex columns would slide
            // one place to the left.
            m_chunk += ',';
        }
        m_chunk += ',';
        if (rawName)
            m_chunk += platform::EncodePath(e.Name).toHex();
        m_chunk += ',';
        if (rawPath)
            m_chunk += hexPath();
        m_chunk += "\r\n";
    }
    else
    {
        // The separator goes before a record, so no comma is left after the last one. Two records
        // give "[", a line break, the first object, a comma and line break, the second object, and
        // Finish adds the closing bracket.
        if (m_format == Format::Json)
            m_chunk += m_first ? "\n" : ",\n";
        m_chunk += "{\"path\":";
        JsonString(m_chunk, path);
        m_chunk += ",\"name\":";
        JsonString(m_chunk, name);
        m_chunk += ",\"kind\":\"";
        m_chunk += KindOf(e);
        m_chunk += "\",\"size\":";
        if (sized)
            AppendNumber(m_chunk, size);
        else
            m_chunk += "null";
        for (int i = 0; i < 3; ++i)
        {
            m_chunk += ",\"";
            m_chunk += timeKeys[i];
            m_chunk += "\":";
            AppendIsoTime(m_chunk, times[i], true);
        }
        m_chunk += ",\"hidden\":";
        m_chunk += Bool(e.Attributes & platform::kAttrHidden);
        m_chunk += ",\"system\":";
        m_chunk += Bool(e.Attributes & platform::kAttrSystem);
        m_chunk += ",\"readonly\":";
        m_chunk += Bool(e.Attributes & platform::kAttrReadOnly);
        m_chunk += ",\"depth\":";
        AppendNumber(m_chunk, r.Depth);
        // Counts that were not made are left out as keys, where CSV keeps empty columns.
        if (r.IsFolder && r.Counted)
        {
            m_chunk += ",\"subfolders\":";
            AppendNumber(m_chunk, std::uint64_t(r.SubCount));
            m_chunk += ",\"files\":";
            AppendNumber(m_chunk, std::uint64_t(r.FileCount));
        }
        if (rawName)
            m_chunk += ",\"name_hex\":\"" + platform::EncodePath(e.Name).toHex() + '"';
        if (rawPath)
            m_chunk += ",\"path_hex\":\"" + hexPath() + '"';
        m_chunk += '}';
        // Line breaks inside names were escaped by JsonString, so one record stays on one line.
        if (m_format == Format::JsonLines)
            m_chunk += '\n';
    }
    m_first = false;
    if (m_chunk.size() >= kChunk)
        Flush();
}

// A short write is followed by another, which tells why it could not go on.
void RecordFile::Flush()
{
    // If 4096 of 65600 bytes are taken, the next round offers the other 61504. After a failure the
    // loop is skipped but the chunk is still emptied, so a long walk does not pile up memory.
    for (qsizetype done = 0; !m_failed && done < m_chunk.size();)
    {
        const qint64 n = m_file->write(m_chunk.constData() + done, m_chunk.size() - done);
        if (n <= 0)
            m_failed = true;
        else
            done += qsizetype(n);
    }
    m_chunk.resize(0);
}

bool RecordFile::Finish(QString* error)
{
    if (!m_file)
        return false;
    // Without records the array closes as "[]" on one line.
    if (m_format == Format::Json)
        m_chunk += m_first ? "]\n" : "\n]\n";
    Flush();
    // The file is buffered, so flush() brings out a late write failure while the result can still
    // be thrown away. The error text is read before Cancel releases the file.
    if (m_failed || !m_file->flush())
    {
        *error = m_file->errorString();
        Cancel();
        return false;
    }
    m_finished = true;
    return true;
}

bool RecordFile::Commit(QString* error)
{
    // Finish may have been called earlier; running it again would add a second closing bracket.
    if (!m_finished && !Finish(error))
        return false;
    const bool ok = m_file->commit();
    if (!ok)
        *error = m_file->errorString();
    m_file.reset();
    return ok;
}

void RecordFile::Cancel()
{
    // Makes a repeated call harmless, such as the destructor's after Commit or a failed Finish.
    if (!m_file)
        return;
    m_file->cancelWriting();
    m_file->commit(); // after cancelWriting: removes the temporary file, touches nothing else
    m_file.reset();
}

} // namespace ornivo::cli
