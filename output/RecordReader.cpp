#include "output/RecordReader.h"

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
    constexpr std::int64_t kTicksTo1970 = kSecondsFrom1601To1970 * kTicksPerSecond;
    if (!v.isDouble())
        return platform::kUnknownTime;
    const qint64 ns = v.toInteger(LLONG_MIN);
    if (ns == LLONG_MIN)
    {
        const double ticks = std::floor(v.toDouble() / 100) + double(kTicksTo1970);
        return ticks >= 0 && ticks < 1.8e19 ? platform::FileTime(ticks) : platform::kUnknownTime;
    }
    std::int64_t ticks = ns / 100;
    if (ns % 100 < 0)
        --ticks; // towards the earlier tick, as the writer's times are
    ticks += kTicksTo1970;
    return ticks < 0 ? platform::kUnknownTime : platform::FileTime(ticks);
}

// Version 1: ISO text to the second, UTC.
platform::FileTime TimeOfIsoText(const QJsonValue& v)
{
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODate);
    if (!t.isValid())
        return platform::kUnknownTime;
    const qint64 secs = t.toSecsSinceEpoch() + kSecondsFrom1601To1970;
    return secs < 0 ? platform::kUnknownTime : platform::FileTime(secs) * kTicksPerSecond;
}

std::uint64_t Count(const QJsonValue& v)
{
    const qint64 n = v.toInteger(-1);
    return n < 0 ? 0 : std::uint64_t(n);
}

// A name or path as the disk had it: the hex bytes when given, decoded as a scan decodes them.
QString TextOf(const QJsonObject& r, const char* key, const char* hexKey)
{
    const QJsonValue hex = r.value(QLatin1String(hexKey));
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
    if (path.isEmpty())
        return true;
    for (const QStringView part : QStringView(path).split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")
            || part.contains(QChar(0)))
            return false;
    return true;
}

class Parser
{
public:
    Parser(const QString& file, RecordSet& out)
        : m_file(file)
        , m_out(out)
    {
    }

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
        if (m_out.Root.isEmpty() || !m_out.Time.isValid())
            return Fail(QStringLiteral("not a record file (no root or time)"));
        return true;
    }

    bool End(const QJsonObject& e, qsizetype line)
    {
        const QString end = e.value(QLatin1String("end")).toString();
        if (end != QLatin1String("complete") && end != QLatin1String("stopped"))
            return FailAt(line, QStringLiteral("not an end mark"));
        m_out.Stopped = end == QLatin1String("stopped");
        if (Count(e.value(QLatin1String("count"))) != m_out.Records.size())
            return FailAt(line, QStringLiteral("the end mark counts %1 records, the file holds %2")
                                    .arg(Count(e.value(QLatin1String("count"))))
                                    .arg(m_out.Records.size()));
        m_ended = true;
        return true;
    }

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
            if (!IsPlainPath(rec.Path) || (rec.Path.isEmpty() && !rec.IsFolder))
                return FailAt(line, QStringLiteral("not a path below the root"));
            m_current = rec.IsFolder ? rec.Path : rec.Path.left(qMax(0, rec.Path.lastIndexOf('/')));
            m_hasCurrent = true;
            m_device = Count(r.value(QLatin1String("d")));
        }
        else
        {
            const QString name = TextOf(r, "n", "x");
            if (!m_hasCurrent || name.isEmpty() || name.contains(QLatin1Char('/'))
                || name == QLatin1String(".") || name == QLatin1String("..")
                || name.contains(QChar(0)))
                return FailAt(line, QStringLiteral("not a record"));
            rec.Path = m_current.isEmpty() ? name : m_current + QLatin1Char('/') + name;
        }
        rec.Device = m_device;
        if (r.contains(QLatin1String("s")))
            rec.Size = Count(r.value(QLatin1String("s")));
        rec.Modified = TimeOfNanoseconds(r.value(QLatin1String("m")));
        rec.Accessed = TimeOfNanoseconds(r.value(QLatin1String("a")));
        rec.Created = TimeOfNanoseconds(r.value(QLatin1String("c")));
        rec.ReadOnly = r.value(QLatin1String("r")).toInt(0) == 1;
        rec.Inode = Count(r.value(QLatin1String("i")));
        rec.Error = int(Count(r.value(QLatin1String("e"))));
        rec.Counted = r.contains(QLatin1String("folders"));
        rec.Folders = Count(r.value(QLatin1String("folders")));
        rec.Files = Count(r.value(QLatin1String("files")));
        if (r.contains(QLatin1String("l")))
        {
            rec.LinkTarget = TextOf(r, "l", "lx");
            if (rec.IsFolder || rec.LinkTarget.isEmpty() || rec.LinkTarget.contains(QChar(0)))
                return FailAt(line, QStringLiteral("not a link's record"));
        }
        return Add(std::move(rec), line);
    }

    bool Record1(const QJsonObject& r, qsizetype line)
    {
        ReadRecord rec;
        const QString path = TextOf(r, "path", "path_hex");
        const QString kind = r.value(QLatin1String("kind")).toString();
        rec.IsFolder = kind == QLatin1String("folder");
        rec.Other = kind == QLatin1String("other");
        rec.Path = path == QLatin1String(".") ? QString() : path;
        if (!r.contains(QLatin1String("path")) || !IsPlainPath(rec.Path))
            return FailAt(line, QStringLiteral("not a record"));
        if (rec.Path.isEmpty())
            m_out.Root = TextOf(r, "name", "name_hex");
        if (r.value(QLatin1String("size")).isDouble())
            rec.Size = Count(r.value(QLatin1String("size")));
        rec.Modified = TimeOfIsoText(r.value(QLatin1String("modified")));
        rec.Accessed = TimeOfIsoText(r.value(QLatin1String("accessed")));
        rec.Created = TimeOfIsoText(r.value(QLatin1String("created")));
        rec.ReadOnly = r.value(QLatin1String("readonly")).toBool();
        rec.Counted = r.value(QLatin1String("subfolders")).isDouble();
        rec.Folders = Count(r.value(QLatin1String("subfolders")));
        rec.Files = Count(r.value(QLatin1String("files")));
        return Add(std::move(rec), line);
    }

    bool Ended() const { return m_ended; }

private:
    bool Add(ReadRecord&& rec, qsizetype line)
    {
        if (m_ended)
            return FailAt(line, QStringLiteral("a record after the end mark"));
        if (m_seen.contains(rec.Path))
            return FailAt(line, QStringLiteral("a second record of one path"));
        m_seen.insert(rec.Path);
        m_out.Records.push_back(std::move(rec));
        return true;
    }

    QString m_file;
    RecordSet& m_out;
    QString m_error;
    QString m_current; // the folder a record by name is in
    bool m_hasCurrent = false;
    std::uint64_t m_device = 0;
    bool m_ended = false;
    QSet<QString> m_seen;
};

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
        qsizetype n = 0;
        for (const QJsonValue& v : doc.array())
            if (!p.Record1(v.toObject(), ++n))
                return false;
        return true;
    }
    const QJsonObject top = doc.object();
    if (!p.Header(top))
        return false;
    qsizetype n = 0;
    for (const QJsonValue& v : top.value(QLatin1String("records")).toArray())
        if (!p.Record2(v.toObject(), ++n))
            return false;
    return p.End(top, n + 1);
}

} // namespace

bool ReadRecordFile(const QString& path, RecordSet* out, QString* error)
{
    *out = RecordSet();
    Parser p(path, *out);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        p.Fail(file.errorString());
        *error = p.Error();
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
    {
        p.Fail(file.errorString());
        *error = p.Error();
        return false;
    }
    if (!ReadRecordBytes(data, path, out, error))
        return false;
    if (out->Version == 1)
        out->Time = QFileInfo(path).lastModified();
    return true;
}

bool ReadRecordBytes(const QByteArray& data, const QString& path, RecordSet* out, QString* error)
{
    *out = RecordSet();
    Parser p(path, *out);
    const auto fail = [&]
    {
        *error = p.Error();
        *out = RecordSet();
        return false;
    };
    // Line by line: the layout this program writes, a record a line.
    std::vector<QByteArrayView> lines;
    for (qsizetype at = 0; at < data.size();)
    {
        qsizetype end = data.indexOf('\n', at);
        if (end < 0)
            end = data.size();
        QByteArrayView line(data.constData() + at, end - at);
        while (!line.isEmpty() && (line.back() == '\r' || line.back() == ' '))
            line.chop(1);
        if (!line.isEmpty())
            lines.push_back(line);
        at = end + 1;
    }
    out->Records.reserve(lines.size());
    if (lines.empty() || (lines[0].front() != '{' && lines[0].front() != '['))
    {
        p.Fail(QStringLiteral("not a record file"));
        return fail();
    }
    if (lines[0].front() == '[')
    {
        if (!ReadWhole(data, p, *out))
            return fail();
        return true;
    }
    bool ok = false;
    QJsonObject first = ObjectOf(lines[0], &ok);
    if (ok && !first.contains(QLatin1String("format")) && first.contains(QLatin1String("path")))
    {
        // Version 1, a record a line.
        out->Version = 1;
        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            const QJsonObject r = ObjectOf(lines[i], &ok);
            if (!ok || !p.Record1(r, qsizetype(i) + 1))
                return ok ? fail()
                          : (p.FailAt(qsizetype(i) + 1, QStringLiteral("not a record")), fail());
        }
        return true;
    }
    static constexpr char kOpen[] = ",\"records\":[";
    const bool document = !ok && lines[0].endsWith(kOpen);
    if (document)
        first = ObjectOf(lines[0].toByteArray() + "]}", &ok);
    if (!ok || !p.Header(first))
    {
        if (!ok)
            p.Fail(QStringLiteral("not a record file"));
        return fail();
    }
    for (std::size_t i = 1; i < lines.size(); ++i)
    {
        QByteArrayView line = lines[i];
        const auto n = qsizetype(i) + 1;
        if (document && line.startsWith("],"))
        {
            const QJsonObject end = ObjectOf(QByteArray("{") + line.sliced(2).toByteArray(), &ok);
            if (!ok || !p.End(end, n))
                return ok ? fail() : (p.FailAt(n, QStringLiteral("not an end mark")), fail());
            continue;
        }
        if (document && line.endsWith(','))
            line.chop(1);
        const QJsonObject r = ObjectOf(line, &ok);
        if (!ok)
        {
            // Another layout of the same document: read it whole.
            if (document)
            {
                *out = RecordSet();
                Parser whole(path, *out);
                if (!ReadWhole(data, whole, *out))
                {
                    *error = whole.Error();
                    *out = RecordSet();
                    return false;
                }
                return true;
            }
            p.FailAt(n, QStringLiteral("not a record"));
            return fail();
        }
        if (!document && r.contains(QLatin1String("end")) && !r.contains(QLatin1String("n"))
            && !r.contains(QLatin1String("p")))
        {
            if (!p.End(r, n))
                return fail();
            continue;
        }
        if (!p.Record2(r, n))
            return fail();
    }
    if (!p.Ended())
    {
        p.Fail(QStringLiteral("cut short: the records have no end mark"));
        return fail();
    }
    return true;
}

} // namespace ornivo::output
