/*
 * Turns record files of version 1 or 2 back into records and hands them one by one to a sink.
 * Bytes are cut into lines, the line reader recognises the layout from the first line, and the
 * parser checks fields and keeps the state that records share, such as the current folder and the
 * running count. When a later line shows another layout, the sink is restarted and the data is
 * parsed again as one JSON document. A push stream does not keep its bytes, so there that case is
 * an error. Finishing matters, since that is where a missing end mark is noticed.
 */
#include "output/RecordReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <climits>
#include <cmath>

namespace ornivo::output
{

namespace
{

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

// Nanoseconds since 1970 as ticks since 1601: exact for 64-bit integers, the nearest tick for
// a larger number (a JSON reader holds it as a double).
platform::FileTime TimeOfNanoseconds(const QJsonValue& v)
{
    // 11644473600 seconds times 10000000 gives 116444736000000000 ticks, the value that stands for
    // the start of 1970.
    constexpr std::int64_t kTicksTo1970 = kSecondsFrom1601To1970 * kTicksPerSecond;
    if (!v.isDouble())
        return platform::kUnknownTime;
    // LLONG_MIN comes back as the default when the number is no whole 64-bit integer, which sends
    // fractions and larger values to the floating-point branch.
    const qint64 ns = v.toInteger(LLONG_MIN);
    if (ns == LLONG_MIN)
    {
        const double ticks = std::floor(v.toDouble() / 100) + double(kTicksTo1970);
        // The bound 1.8e19 lies just below 2^64, about 1.845e19, so a double too large for 64 bits
        // becomes an unknown time instead of being cast.
        return ticks >= 0 && ticks < 1.8e19 ? platform::FileTime(ticks) : platform::kUnknownTime;
    }
    // C++ division cuts towards zero, so times before 1970 need a correction: -150 ns gives -1
    // with remainder -50, and the decrement makes it tick -2, while -200 ns has no remainder and
    // stays at -2.
    std::int64_t ticks = ns / 100;
    if (ns % 100 < 0)
        --ticks; // towards the earlier tick, as the writer's times are
    ticks += kTicksTo1970;
    return ticks < 0 ? platform::kUnknownTime : platform::FileTime(ticks);
}

// Version 1: ISO text to the second, UTC.
platform::FileTime TimeOfIsoText(const QJsonValue& v)
{
    // A value that is not a string reads as empty text, which is no valid date and so ends as an
    // unknown time.
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODate);
    if (!t.isValid())
        return platform::kUnknownTime;
    const qint64 secs = t.toSecsSinceEpoch() + kSecondsFrom1601To1970;
    return secs < 0 ? platform::kUnknownTime : platform::FileTime(secs) * kTicksPerSecond;
}

// Reads a counter without ever failing: a missing, negative, fractional or non-numeric value
// becomes 0. Callers that must tell "absent" from zero test for the key themselves.
std::uint64_t Count(const QJsonValue& v)
{
    const qint64 n = v.toInteger(-1);
    return n < 0 ? 0 : std::uint64_t(n);
}

// A name or path as the disk had it: the hex bytes when given, decoded as a scan decodes them.
QString TextOf(const QJsonObject& r, const char* key, const char* hexKey)
{
    const QJsonValue hex = r.value(QLatin1String(hexKey));
    // The presence of the hex string decides, even when the plain text is there too, because the
    // plain text may not hold the exact bytes of the name.
    if (hex.isString())
    {
        const QByteArray bytes = QByteArray::fromHex(hex.toString().toLatin1());
        return platform::DecodeName(bytes.constData(), std::size_t(bytes.size()));
    }
    return r.value(QLatin1String(key)).toString();
}

// Parts that name nothing or climb out of the root, empty parts: not a path a walk writes.
bool IsPlainPath(const QString& path)
{
    // The empty path is the root itself. Splitting "/a", "a/" or "a//b" gives an empty part, so
    // the loop below refuses them along with "a/../b".
    if (path.isEmpty())
        return true;
    for (const QStringView part : QStringView(path).split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")
            || part.contains(QChar(0)))
            return false;
    return true;
}

// Checks JSON objects, turns them into records and passes them to the sink, filling the header
// fields of the given set on the way. It knows nothing of lines or layout: the same methods serve
// the line reader and the whole-document reader. A parser serves one pass, as its count, current
// folder and end mark are not reset.
class Parser
{
public:
    Parser(const QString& file, RecordSet& out, const RecordSink& sink)
        : m_file(file)
        , m_out(out)
        , m_sink(sink)
    {
    }

    // Keeps the message and returns false, so that a caller can refuse and return in one
    // statement. A later call replaces the earlier message.
    bool Fail(const QString& why)
    {
        m_error = QStringLiteral("%1: %2").arg(platform::DisplayName(m_file), why);
        return false;
    }
    bool FailAt(qsizetype line, const QString& why)
    {
        return Fail(QStringLiteral("line %1: %2").arg(line).arg(why));
    }
    const QString& Error() const { return m_error; }

    // The header of version 2 (false: not one).
    bool Header(const QJsonObject& h)
    {
        if (h.value(QLatin1String("format")).toString() != QLatin1String("ornivo-records"))
            return Fail(QStringLiteral("not a record file"));
        // A missing or non-integer version reads as 0 and is refused below, as is 1, since version
        // 1 files have no such header.
        const int version = h.value(QLatin1String("version")).toInt(0);
        if (version < 2)
            return Fail(QStringLiteral("not a record file (no version)"));
        if (version > kRecordVersion)
            return Fail(QStringLiteral("records of version %1, newer than this program reads (%2)")
                            .arg(version)
                            .arg(kRecordVersion));
        m_out.Version = version;
        m_out.Root = TextOf(h, "root", "root_hex");
        m_out.Time =
            QDateTime::fromString(h.value(QLatin1String("time")).toString(), Qt::ISODateWithMs);
        m_out.DateKind = h.value(QLatin1String("dates")).toString();
        for (const QJsonValue& v : h.value(QLatin1String("options")).toArray())
            m_out.Options << v.toString();
        // An unreadable time leaves an invalid QDateTime, so it is refused here just like a
        // missing one.
        if (m_out.Root.isEmpty() || !m_out.Time.isValid())
            return Fail(QStringLiteral("not a record file (no root or time)"));
        return true;
    }

    // Closes a version 2 file. The count in the mark must equal the number of records the sink
    // accepted, so a file that lost lines in the middle is refused although its end is there.
    bool End(const QJsonObject& e, qsizetype line)
    {
        const QString end = e.value(QLatin1String("end")).toString();
        if (end != QLatin1String("complete") && end != QLatin1String("stopped"))
            return FailAt(line, QStringLiteral("not an end mark"));
        m_out.Stopped = end == QLatin1String("stopped");
        if (Count(e.value(QLatin1String("count"))) != m_count)
            return FailAt(line, QStringLiteral("the end mark counts %1 records, the file holds %2")
                                    .arg(Count(e.value(QLatin1String("count"))))
                                    .arg(m_count));
        m_ended = true;
        return true;
    }

    // Reads a version 2 record, which comes in two forms. One with "p" gives its path below the
    // root and sets the folder and device for those that follow; one with "n" gives a bare name in
    // that folder. After a folder with p "a/b", a record with n "f.txt" becomes "a/b/f.txt". A
    // folder given by name does not change the current folder.
    bool Record2(const QJsonObject& r, qsizetype line)
    {
        ReadRecord rec;
        const QString kind = r.value(QLatin1String("k")).toString();
        rec.IsFolder = kind == QLatin1String("d");
        rec.Other = kind == QLatin1String("o");
        if (r.contains(QLatin1String("p")))
        {
            const QString path = TextOf(r, "p", "x");
            rec.Path = path == QLatin1String(".") ? QString() : path;
            // Only a folder may be the root, so an empty path on a file or other entry is refused.
            if (!IsPlainPath(rec.Path) || (rec.Path.isEmpty() && !rec.IsFolder))
                return FailAt(line, QStringLiteral("not a path below the root"));
            // A file given by path makes its parent current: "a/b/c.txt" has its last slash at 3,
            // which leaves "a/b". With no slash the index is -1, and qMax turns it into 0, the
            // root.
            m_current = rec.IsFolder ? rec.Path : rec.Path.left(qMax(0, rec.Path.lastIndexOf('/')));
            m_hasCurrent = true;
            m_device = Count(r.value(QLatin1String("d")));
        }
        else
        {
            const QString name = TextOf(r, "n", "x");
            // A name needs an earlier record with a path to belong to, and must be a single plain
            // part; a slash or ".." would put the record somewhere other than the current folder.
            if (!m_hasCurrent || name.isEmpty() || name.contains(QLatin1Char('/'))
                || name == QLatin1String(".") || name == QLatin1String("..")
                || name.contains(QChar(0)))
                return FailAt(line, QStringLiteral("not a record"));
            rec.Path = m_current.isEmpty() ? name : m_current + QLatin1Char('/') + name;
        }
        // Records by name carry on with the device of the last record that had a path.
        rec.Device = m_device;
        if (r.contains(QLatin1String("s")))
            rec.Size = Count(r.value(QLatin1String("s")));
        rec.Modified = TimeOfNanoseconds(r.value(QLatin1String("m")));
        rec.Accessed = TimeOfNanoseconds(r.value(QLatin1String("a")));
        rec.Created = TimeOfNanoseconds(r.value(QLatin1String("c")));
        rec.ReadOnly = r.value(QLatin1String("r")).toInt(0) == 1;
        rec.Inode = Count(r.value(QLatin1String("i")));
        rec.Error = int(Count(r.value(QLatin1String("e"))));
        // Counted follows the key and not its value, so a folder with 0 subfolders still differs
        // from one whose contents were not counted.
        rec.Counted = r.contains(QLatin1String("folders"));
        rec.Folders = Count(r.value(QLatin1String("folders")));
        rec.Files = Count(r.value(QLatin1String("files")));
        if (r.contains(QLatin1String("l")))
        {
            rec.LinkTarget = TextOf(r, "l", "lx");
            if (rec.IsFolder || rec.LinkTarget.isEmpty() || rec.LinkTarget.contains(QChar(0)))
                return FailAt(line, QStringLiteral("not a link's record"));
        }
        if (r.contains(QLatin1String("h")))
        {
            const QByteArray hex = r.value(QLatin1String("h")).toString().toLatin1();
            const QByteArray digest = QByteArray::fromHex(hex);
            // QByteArray::fromHex skips characters that are not hex digits, so the length alone
            // proves little. Turning the bytes back into hex and comparing shows that nothing was
            // skipped, and with the length test it means the copy below fills the digest array
            // exactly.
            if (rec.IsFolder || hex.size() != 2 * qsizetype(rec.Digest.size())
                || digest.toHex() != hex.toLower())
                return FailAt(line, QStringLiteral("not a digest"));
            std::copy(digest.begin(), digest.end(), rec.Digest.begin());
            rec.HasDigest = true;
        }
        return Add(std::move(rec), line);
    }

    // Reads a version 1 record, which carries its full path, so order does not matter and no
    // current folder is kept.
    bool Record1(const QJsonObject& r, qsizetype line)
    {
        ReadRecord rec;
        const QString path = TextOf(r, "path", "path_hex");
        const QString kind = r.value(QLatin1String("kind")).toString();
        rec.IsFolder = kind == QLatin1String("folder");
        rec.Other = kind == QLatin1String("other");
        rec.Path = path == QLatin1String(".") ? QString() : path;
        // Without the test for the key, a record lacking "path" would read as an empty path and
        // pass for the root.
        if (!r.contains(QLatin1String("path")) || !IsPlainPath(rec.Path))
            return FailAt(line, QStringLiteral("not a record"));
        // Version 1 has no header, so the root's own record supplies the root's name.
        if (rec.Path.isEmpty())
            m_out.Root = TextOf(r, "name", "name_hex");
        if (r.value(QLatin1String("size")).isDouble())
            rec.Size = Count(r.value(QLatin1String("size")));
        rec.Modified = TimeOfIsoText(r.value(QLatin1String("modified")));
        rec.Accessed = TimeOfIsoText(r.value(QLatin1String("accessed")));
        rec.Created = TimeOfIsoText(r.value(QLatin1String("created")));
        rec.ReadOnly = r.value(QLatin1String("readonly")).toBool();
        // Tested by type and not by key, so a null here leaves the folder uncounted.
        rec.Counted = r.value(QLatin1String("subfolders")).isDouble();
        rec.Folders = Count(r.value(QLatin1String("subfolders")));
        rec.Files = Count(r.value(QLatin1String("files")));
        return Add(std::move(rec), line);
    }

    bool Ended() const { return m_ended; }

private:
    // The one way from both record versions to the sink. A non-empty answer from the sink is its
    // reason for refusing and becomes the error for that line. The count grows only after
    // acceptance, because the end mark is checked against it.
    bool Add(ReadRecord&& rec, qsizetype line)
    {
        if (m_ended)
            return FailAt(line, QStringLiteral("a record after the end mark"));
        const QString refused = m_sink.Take(std::move(rec));
        if (!refused.isEmpty())
            return FailAt(line, refused);
        ++m_count;
        return true;
    }

    QString m_file;
    RecordSet& m_out;
    QString m_error;
    QString m_current; // the folder a record by name is in
    // Tells "in the root", where m_current is empty too, from "no folder given yet".
    bool m_hasCurrent = false;
    std::uint64_t m_device = 0;
    bool m_ended = false;
    // A reference, so the sink must outlive the parser.
    const RecordSink& m_sink;
    std::uint64_t m_count = 0;
};

// Parses one piece of text as a JSON object. Arrays and broken text set *ok to false and give an
// empty object, so test *ok before using the result.
QJsonObject ObjectOf(QByteArrayView text, bool* ok)
{
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toByteArray(), &e);
    *ok = e.error == QJsonParseError::NoError && doc.isObject();
    return doc.object();
}

// A JSON document read whole: any layout, version 1 (an array) or 2.
bool ReadWhole(const QByteArray& data, Parser& p, RecordSet& out)
{
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &e);
    if (e.error != QJsonParseError::NoError)
        return p.Fail(QStringLiteral("not a record file, or cut short (%1 at byte %2)")
                          .arg(e.errorString())
                          .arg(e.offset));
    if (doc.isArray())
    {
        out.Version = 1;
        // Counts records, not lines: in this reader the "line" of an error message is the record's
        // position in the array.
        qsizetype n = 0;
        for (const QJsonValue& v : doc.array())
            if (!p.Record1(v.toObject(), ++n))
                return false;
        return true;
    }
    const QJsonObject top = doc.object();
    // The header comes before any record, so a file of too new a version is refused before the
    // sink has taken anything.
    if (!p.Header(top))
        return false;
    qsizetype n = 0;
    for (const QJsonValue& v : top.value(QLatin1String("records")).toArray())
        if (!p.Record2(v.toObject(), ++n))
            return false;
    // In a whole document "end" and "count" are keys of the top object, beside "records", so that
    // same object is read as the end mark.
    return p.End(top, n + 1);
}

// The layout this program writes, a record a line, read a line at a time. A file of another
// layout is found out at its first line (a version 1 array), or later (a document whose
// records are laid out otherwise): it is then to be read whole.
class LineReader
{
public:
    LineReader(Parser& p, RecordSet& header)
        : m_p(p)
        , m_header(header)
    {
    }

    // False when the line is refused (the parser tells why) or the file needs reading whole.
    bool Line(QByteArrayView line)
    {
        // Takes off the carriage return of CRLF files and trailing blanks, so that the endsWith
        // tests below see the last real character.
        while (!line.isEmpty() && (line.back() == '\r' || line.back() == ' '))
            line.chop(1);
        if (line.isEmpty())
            return true;
        // Blank lines have returned already, so the number in an error message counts only lines
        // with content.
        const qsizetype n = ++m_lines;
        bool ok = false;
        switch (m_mode)
        {
        case Mode::First:
        {
            // An array has no use for the line-by-line path, so its first bracket is enough to ask
            // for a whole read.
            if (line.front() == '[')
                return Whole();
            if (line.front() != '{')
                return m_p.Fail(QStringLiteral("not a record file"));
            QJsonObject first = ObjectOf(line, &ok);
            if (ok && !first.contains(QLatin1String("format"))
                && first.contains(QLatin1String("path")))
            {
                // Version 1, a record a line.
                m_header.Version = 1;
                m_mode = Mode::Version1;
                return m_p.Record1(first, n);
            }
            static constexpr char kOpen[] = ",\"records\":[";
            // The first line of a document stops inside the open "records" array and cannot parse
            // alone. Adding "]}" closes the array and the object, which makes the header readable
            // before the records arrive.
            if (!ok && line.endsWith(kOpen))
            {
                m_mode = Mode::Document;
                first = ObjectOf(line.toByteArray() + "]}", &ok);
            }
            else
                m_mode = Mode::Lines;
            if (!ok)
                return m_p.Fail(QStringLiteral("not a record file"));
            return m_p.Header(first);
        }
        case Mode::Version1:
        {
            const QJsonObject r = ObjectOf(line, &ok);
            return ok ? m_p.Record1(r, n) : m_p.FailAt(n, QStringLiteral("not a record"));
        }
        case Mode::Document:
            // The closing line goes on with the top object's keys. A line such as
            // ],"end":"complete","count":3} loses its first two characters and gets a "{" in
            // front, which makes it an object that End can read.
            if (line.startsWith("],"))
            {
                const QJsonObject end =
                    ObjectOf(QByteArray("{") + line.sliced(2).toByteArray(), &ok);
                return ok ? m_p.End(end, n) : m_p.FailAt(n, QStringLiteral("not an end mark"));
            }
            // The comma that separates array elements is not part of the record's own JSON.
            if (line.endsWith(','))
                line.chop(1);
            break;
        case Mode::Lines:
        case Mode::Whole:
            break;
        }
        const QJsonObject r = ObjectOf(line, &ok);
        // In a document, a line that does not parse may be part of a record spread over several
        // lines, so the file is read whole. With a record a line there is no such other reading,
        // and the line is an error.
        if (!ok)
            return m_mode == Mode::Document ? Whole()
                                            : m_p.FailAt(n, QStringLiteral("not a record"));
        // The end mark is told from a record by having neither a name nor a path.
        if (m_mode == Mode::Lines && r.contains(QLatin1String("end"))
            && !r.contains(QLatin1String("n")) && !r.contains(QLatin1String("p")))
            return m_p.End(r, n);
        return m_p.Record2(r, n);
    }

    // After the last line: false when the file was not whole.
    bool Finish()
    {
        // Still in the first mode means that no line had anything on it.
        if (m_mode == Mode::First)
            return m_p.Fail(QStringLiteral("not a record file"));
        // Version 1 has no end mark, so only version 2 can be found cut short here.
        if (m_mode != Mode::Version1 && !m_p.Ended())
            return m_p.Fail(QStringLiteral("cut short: the records have no end mark"));
        return true;
    }

    // To be asked after Line returns false: true means the layout needs another way of reading and
    // the parser holds no message for it.
    bool NeedsWhole() const { return m_mode == Mode::Whole; }

private:
    enum class Mode
    {
        First,
        Version1,
        Lines,
        Document,
        Whole,
    };

    bool Whole()
    {
        m_mode = Mode::Whole;
        return false;
    }

    Parser& m_p;
    RecordSet& m_header;
    Mode m_mode = Mode::First;
    qsizetype m_lines = 0; // lines with something on them
};

// Hands `data` to `lines` a line at a time; what is left after the last newline stays in
// `rest` for the next piece (all of it is a line when `last`).
bool SplitLines(QByteArrayView data, QByteArray& rest, bool last, LineReader& lines)
{
    // With the pieces "ab\ncd" and "ef\n", the first call hands on "ab" and keeps "cd"; the second
    // joins it to "ef" and hands on "cdef".
    qsizetype at = 0;
    if (!rest.isEmpty())
    {
        const qsizetype end = data.indexOf('\n');
        // No newline in this piece either: the line goes on growing, across as many pieces as it
        // takes.
        if (end < 0 && !last)
        {
            rest += data;
            return true;
        }
        rest += data.first(end < 0 ? data.size() : end);
        // Taken out of `rest` before it is handed on, so the leftover is gone even when the line
        // is refused.
        const QByteArray line = std::move(rest);
        rest.clear();
        if (!lines.Line(line))
            return false;
        if (end < 0)
            return true;
        at = end + 1;
    }
    for (;;)
    {
        const qsizetype end = data.indexOf('\n', at);
        if (end < 0)
            break;
        // Lines that lie within one piece are passed as views into it, without a copy.
        if (!lines.Line(data.sliced(at, end - at)))
            return false;
        at = end + 1;
    }
    if (last)
        return at >= data.size() || lines.Line(data.sliced(at));
    rest = data.sliced(at).toByteArray();
    return true;
}

// The records of a whole set: each path once.
RecordSink SetSink(RecordSet& out, QSet<QString>& seen)
{
    // Both functions hold references, so the set and the seen paths must outlive the sink. Restart
    // has to clear both: if the seen paths stayed, a second pass would refuse its records as
    // duplicates.
    return {[&out, &seen](ReadRecord&& r)
            {
                if (seen.contains(r.Path))
                    return QStringLiteral("a second record of one path");
                seen.insert(r.Path);
                out.Records.push_back(std::move(r));
                return QString();
            },
            [&out, &seen]
            {
                out.Records.clear();
                seen.clear();
            }};
}

// Version 1 has no time of its own: the file's last write stands for it.
void DateVersion1(RecordSet& header, const QString& path)
{
    if (header.Version == 1)
        header.Time = QFileInfo(path).lastModified();
}

// A whole set read by `read(header, sink)`, each path once; empty when it fails.
template <typename Read>
bool ReadSet(RecordSet* out, const Read& read)
{
    *out = RecordSet();
    QSet<QString> seen;
    // Readers reset the header they are given, so it is kept apart from *out, where the sink
    // gathers the records; the two are joined once the read has succeeded.
    RecordSet header;
    if (!read(header, SetSink(*out, seen)))
    {
        *out = RecordSet();
        return false;
    }
    header.Records = std::move(out->Records);
    *out = std::move(header);
    return true;
}

// Reads `data` whole after a line-by-line start found it in another layout: the sink is told
// to forget what it took.
bool ReadAgainWhole(const QByteArray& data, const QString& name, RecordSet& header,
                    const RecordSink& sink, QString* error)
{
    sink.Restart();
    header = RecordSet();
    // A new parser, because the first one still holds the count and current folder of the pass
    // that was given up.
    Parser whole(name, header, sink);
    if (ReadWhole(data, whole, header))
        return true;
    *error = whole.Error();
    return false;
}

} // namespace

struct RecordStream::State
{
    // The order of the members matters: the parser keeps a reference to the member Sink, not to
    // the emptied argument, and the line reader keeps one to the parser.
    State(const QString& name, RecordSet* header, RecordSink&& sink)
        : Sink(std::move(sink))
        , P(name, *header, Sink)
        , Lines(P, *header)
    {
    }
    RecordSink Sink;
    Parser P;
    LineReader Lines;
    QByteArray Rest;
    bool Failed = false;
    QString Error;
};

// The header is filled in while bytes are pushed, through a kept reference, so it must live as
// long as the stream is fed.
RecordStream::RecordStream(const QString& name, RecordSet* header, RecordSink sink)
    : m(std::make_unique<State>(name, header, std::move(sink)))
{
    *header = RecordSet();
}

RecordStream::~RecordStream() = default;

// Takes bytes cut at any point, even within a line. After a failure further bytes are ignored and
// the answer stays false.
bool RecordStream::Push(QByteArrayView bytes)
{
    if (!m->Failed && !SplitLines(bytes, m->Rest, false, m->Lines))
        Fail();
    return !m->Failed;
}

// An empty last piece flushes a final line that had no newline; only then can the missing end mark
// be judged. Call it once the input is over.
bool RecordStream::Finish()
{
    if (!m->Failed && (!SplitLines({}, m->Rest, true, m->Lines) || !m->Lines.Finish()))
        Fail();
    return !m->Failed;
}

void RecordStream::Fail()
{
    m->Failed = true;
    // The earlier bytes are gone, so a whole read is not possible here. The line reader leaves no
    // message in that case, and this one fills the gap.
    if (m->Lines.NeedsWhole())
        m->P.Fail(QStringLiteral("records laid out otherwise than a record a line"));
    m->Error = m->P.Error();
}

const QString& RecordStream::Error() const
{
    return m->Error;
}

bool StreamRecordFile(const QString& path, RecordSet* header, const RecordSink& sink,
                      QString* error)
{
    *header = RecordSet();
    Parser p(path, *header, sink);
    const auto fail = [&]
    {
        *error = p.Error();
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return p.Fail(file.errorString()), fail();
    LineReader lines(p, *header);
    QByteArray piece(1 << 20, Qt::Uninitialized), rest;
    for (;;)
    {
        const qint64 got = file.read(piece.data(), piece.size());
        if (got < 0)
            return p.Fail(file.errorString()), fail();
        // A read of 0 bytes is the end of the file and makes the leftover the last line.
        if (!SplitLines(QByteArrayView(piece.constData(), got), rest, got == 0, lines))
        {
            if (!lines.NeedsWhole())
                return fail();
            QByteArray data;
            // readAll cannot report a failure in its result, so the file's error state is checked
            // right after it.
            if (!file.seek(0) || (data = file.readAll(), file.error() != QFileDevice::NoError))
                return p.Fail(file.errorString()), fail();
            // Returns without fail(), which would replace the error already set with the first
            // parser's empty one.
            if (!ReadAgainWhole(data, path, *header, sink, error))
                return false;
            break;
        }
        if (got == 0)
        {
            if (!lines.Finish())
                return fail();
            break;
        }
    }
    DateVersion1(*header, path);
    return true;
}

// Reads no further than the first line with content and ignores a record found there. The end mark
// is not reached, so Stopped keeps its default.
bool ReadRecordHeader(const QString& path, RecordSet* header, QString* error)
{
    *header = RecordSet();
    const RecordSink ignore{[](ReadRecord&&) { return QString(); }, [] {}};
    Parser p(path, *header, ignore);
    LineReader lines(p, *header);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return p.Fail(file.errorString()), *error = p.Error(), false;
    QByteArray line;
    // readLine keeps the newline, so a blank line is not empty; an empty result means the end of
    // the file.
    do
        line = file.readLine();
    while (!line.isEmpty() && line.trimmed().isEmpty());
    if (line.trimmed().startsWith('['))
        header->Version = 1; // a version 1 array: no header
    else if (!lines.Line(line.trimmed()))
        return *error = p.Error(), false;
    else if (header->Version == 0)
        return p.Fail(QStringLiteral("not a record file")), *error = p.Error(), false;
    DateVersion1(*header, path);
    return true;
}

// Puts several sets below one new root, each in a folder of its own name, and takes the records
// out of the given sets.
RecordSet JoinRecordSets(std::vector<RecordSet>&& sets, const QStringList& files,
                         const QString& root)
{
    QStringList lasts;
    for (const RecordSet& set : sets)
    {
        // cleanPath drops a trailing slash, so "/home/docs/" gives "docs"; a root such as "/"
        // gives nothing and falls back to the file's name.
        const QString last = QFileInfo(QDir::cleanPath(set.Root)).fileName();
        lasts << (last == QLatin1String(".") || last == QLatin1String("..") ? QString() : last);
    }
    QStringList names;
    for (qsizetype i = 0; i < lasts.size(); ++i)
    {
        const QString file = QFileInfo(files.value(i)).fileName();
        // Roots "/a/docs" and "/b/docs" read from old.json and new.json become "docs (old.json)"
        // and "docs (new.json)"; a last part that occurs once stays as it is.
        QString name = lasts[i].isEmpty()          ? file
                       : lasts.count(lasts[i]) > 1 ? QStringLiteral("%1 (%2)").arg(lasts[i], file)
                                                   : lasts[i];
        // Still taken (one file name given twice): numbered.
        const QString given = name;
        // If "docs (x.json)" is taken, the next is "docs (x.json) 2", then 3. Names must differ,
        // or records of two sets could share a path.
        for (int n = 2; names.contains(name); ++n)
            name = QStringLiteral("%1 %2").arg(given).arg(n);
        names << name;
    }
    RecordSet out;
    out.Root = root;
    if (!sets.empty())
    {
        // Version, date kind and options come from the first set alone; the time becomes the
        // latest of the sets, and one stopped set marks the result as stopped.
        out.Version = sets.front().Version;
        out.DateKind = sets.front().DateKind;
        out.Options = sets.front().Options;
        out.Time = sets.front().Time;
    }
    for (std::size_t i = 0; i < sets.size(); ++i)
    {
        RecordSet& set = sets[i];
        out.Time = std::max(out.Time, set.Time);
        out.Stopped = out.Stopped || set.Stopped;
        const QString name = names.value(qsizetype(i));
        for (ReadRecord& r : set.Records)
        {
            // The old root's own record becomes the folder that carries the set's name.
            r.Path = r.Path.isEmpty() ? name : name + QLatin1Char('/') + r.Path;
            out.Records.push_back(std::move(r));
        }
        // Frees each set as soon as its records have moved, so that the emptied records do not
        // pile up beside the joined ones.
        set = RecordSet();
    }
    return out;
}

bool ReadRecordFile(const QString& path, RecordSet* out, QString* error)
{
    return ReadSet(out, [&](RecordSet& header, const RecordSink& sink)
                   { return StreamRecordFile(path, &header, sink, error); });
}

// The same reading for bytes already in memory; `path` only names them in error messages.
bool ReadRecordBytes(const QByteArray& data, const QString& path, RecordSet* out, QString* error)
{
    return ReadSet(
        out,
        [&](RecordSet& header, const RecordSink& sink)
        {
            Parser p(path, header, sink);
            LineReader lines(p, header);
            QByteArray rest;
            if ((SplitLines(data, rest, true, lines) && lines.Finish())
                || (lines.NeedsWhole() && ReadAgainWhole(data, path, header, sink, error)))
                return true;
            // After a failed whole read the error is already set, and the first parser has none to
            // offer.
            if (!lines.NeedsWhole())
                *error = p.Error();
            return false;
        });
}

} // namespace ornivo::output
