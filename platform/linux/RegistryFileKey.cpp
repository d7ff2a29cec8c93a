/*
 * Keeps named values in a text file laid out like a Windows registry export. Opening takes a lock
 * file, reads the whole store and parses it into m_values; reads and writes then work on that list
 * in memory. Closing composes the text again and replaces the file, but only if m_dirty is set,
 * and then releases the lock. The lock is held from open to close, so two instances that both use
 * it cannot overwrite each other's changes. After closing, changes are refused.
 */
#include "platform/linux/RegistryFileKey.h"

#include "platform/AtomicFile.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <cstdio>

namespace ornivo
{
namespace
{

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kKeyLine = QStringLiteral("[HKEY_CURRENT_USER\\Software\\Velmorant\\Ornivo]");
constexpr int kLockWaitMs = 3000;
constexpr int kLockTryEveryMs = 20;

// The byte order mark chooses the encoding. Text without one is read as UTF-8, which is the form
// close() writes.
QString decodeFile(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return QString::fromUtf8(bytes);
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool readQuoted(const QString& s, int& pos, QString& out)
{
    if (pos >= s.size() || s[pos] != u'"')
        return false;
    out.clear();
    for (++pos; pos < s.size(); ++pos)
    {
        QChar c = s[pos];
        if (c == u'"')
        {
            ++pos;
            return true;
        }
        // A backslash makes the next character literal, whatever it is: \" gives a quote, and \n
        // gives the letter n, not a line break. That is why texts with line breaks are stored as
        // hex.
        if (c == u'\\')
        {
            if (++pos >= s.size())
                return false;
            c = s[pos];
        }
        out += c;
    }
    // The text ended without a closing quote, so it is refused, although out may already hold part
    // of it.
    return false;
}

QString quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (QChar c : text)
    {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

bool hexBytes(const QString& list, QByteArray& out)
{
    out.clear();
    const QString compact = QString(list).remove(u' ').remove(u'\t');
    // Empty data is valid and gives no bytes. It needs its own test, because split would return
    // one empty part, which fails as a number.
    if (compact.isEmpty())
        return true;
    for (const QString& part : compact.split(u','))
    {
        bool ok = false;
        uint b = part.toUInt(&ok, 16);
        // At most two digits, so the number fits in one byte.
        if (!ok || part.size() > 2)
            return false;
        out += char(b);
    }
    return true;
}

// Writes each unit low byte first and adds the closing U+0000: "A" becomes 41,00,00,00.
QString utf16Hex(const QString& text)
{
    QStringList parts;
    const QString withEnd = text + QChar(0);
    for (QChar c : withEnd)
    {
        parts << QStringLiteral("%1").arg(c.unicode() & 0xFF, 2, 16, QLatin1Char('0'))
              << QStringLiteral("%1").arg(c.unicode() >> 8, 2, 16, QLatin1Char('0'));
    }
    return parts.join(u',');
}

// The stored text ends with one U+0000; a U+0000 before it belongs to the text, which is how
// utf16Hex writes such a text.
QString fromUtf16Bytes(const QByteArray& bytes)
{
    // Halving the size drops an odd last byte. Only one closing U+0000 is removed, and data
    // without one is accepted as it is.
    QString s(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    if (s.endsWith(QChar(0)))
        s.chop(1);
    return s;
}

// A text the plain quoted form cannot carry: line breaks and other control characters, and
// halves of surrogate pairs, which the file's UTF-8 cannot hold.
bool needsHex(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const char16_t c = text.at(i).unicode();
        if (c < 0x20 || c == 0x7F)
            return true;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size()
            && QChar::isLowSurrogate(text.at(i + 1).unicode()))
            ++i;
        else if (QChar::isSurrogate(c))
            return true;
    }
    return false;
}

// Fills v from the part after the equals sign, already trimmed and with continued lines joined.
// False means the data is malformed, and parse then rejects the whole file.
bool parseData(const QString& data, RegistryFileKey::Value& v)
{
    using V = RegistryFileKey::Value;
    if (data.startsWith(u'"'))
    {
        int pos = 0;
        v.kind = V::String;
        // Only white space may follow the closing quote.
        return readQuoted(data, pos, v.text) && data.mid(pos).trimmed().isEmpty();
    }
    if (data.startsWith(QLatin1String("dword:")))
    {
        const QString digits = data.mid(6).trimmed();
        bool ok = false;
        v.kind = V::Integer;
        v.number = digits.toUInt(&ok, 16);
        // Eight hex digits are the most that 32 bits hold; shorter numbers are accepted, so
        // dword:a reads as 10.
        return ok && !digits.isEmpty() && digits.size() <= 8;
    }
    const int colon = data.indexOf(u':');
    if (!data.startsWith(QLatin1String("hex")) || colon < 0)
        return false;
    const QString type = data.left(colon);
    QByteArray bytes;
    if (!hexBytes(data.mid(colon + 1), bytes))
        return false;
    if (type == QLatin1String("hex(1)") || type == QLatin1String("hex(2)"))
    {
        v.kind = type == QLatin1String("hex(1)") ? V::String : V::ExpandString;
        v.text = fromUtf16Bytes(bytes);
        return true;
    }
    // Other hex types are checked for form but not interpreted. Their text is kept so that compose
    // can write it back, and a value of an unfamiliar type survives a load and save.
    v.kind = V::Other;
    v.raw = data;
    return true;
}

} // namespace

RegistryFileKey::RegistryFileKey(QString filePath)
    : m_path(std::move(filePath))
{
}

// Saves pending changes if close() was not called. The result is lost here, so a caller that must
// know whether saving worked has to call close() itself.
RegistryFileKey::~RegistryFileKey()
{
    close();
}

std::unique_ptr<RegistryKey> RegistryFileKey::open(const QString& filePath, QString* error,
                                                   KeyOpening* opening)
{
    std::unique_ptr<RegistryFileKey> key(new RegistryFileKey(filePath));
    if (!key->load(error, opening))
        return nullptr;
    return key;
}

bool RegistryFileKey::load(QString* error, KeyOpening* opening)
{
    auto failed = [&](const QString& text)
    {
        if (error)
            *error = text;
        // Marking the key closed keeps the destructor from writing a store that was never loaded,
        // which would replace the user's file with an empty one.
        m_lock.reset();
        m_closed = true;
        return false;
    };
    // The folder must exist before the lock is tried, since the lock file is created in it.
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return failed(QStringLiteral("Cannot create the folder of %1").arg(m_path));
    m_lock = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
    // Tried in short steps, the caller's Waiting between them: one long try would hold a
    // window still for the whole wait.
    const QDeadlineTimer deadline(kLockWaitMs);
    bool locked = m_lock->tryLock(0);
    // Only a lock held by someone else is worth waiting for; a permission or other error ends the
    // loop at once. With 20 ms between tries and a limit of 3000 ms, there are at most about 150
    // retries.
    while (!locked && m_lock->error() == QLockFile::LockFailedError && !deadline.hasExpired())
    {
        if (opening && opening->Waiting)
            opening->Waiting();
        QThread::msleep(kLockTryEveryMs);
        locked = m_lock->tryLock(0);
    }
    if (!locked)
    {
        // Say what is wrong: only a lock held by another running instance is "in use".
        const QString folder = QFileInfo(m_path).absolutePath();
        switch (m_lock->error())
        {
        case QLockFile::LockFailedError:
            return failed(QStringLiteral("The settings file %1 is in use by another running Ornivo")
                              .arg(m_path));
        case QLockFile::PermissionError:
            return failed(
                QStringLiteral("The settings folder %1 is not writable, so the settings cannot "
                               "be saved")
                    .arg(folder));
        default:
            return failed(QStringLiteral("The settings file %1 cannot be locked in %2")
                              .arg(QFileInfo(m_path).fileName(), folder));
        }
    }
    QFile file(m_path);
    if (!file.exists())
    {
        // With the dirty mark, close() writes the header and key line even if no value is ever
        // set.
        m_dirty = true; // the key exists from the first open on
        return true;
    }
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("The settings file %1 is not readable: %2")
                          .arg(m_path, file.errorString()));
    const QString text = decodeFile(file.readAll());
    file.close();
    QString why;
    if (parse(text, m_values, &why))
        return true;
    // Keep the damaged file for the user instead of overwriting it later.
    const QString aside =
        m_path + QStringLiteral(".bad-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // If the damaged file cannot be moved, the load has to fail: going on would let close()
    // overwrite it. QFile::rename does not replace an existing file, so a taken name also ends up
    // here.
    if (!QFile::rename(m_path, aside))
        return failed(QStringLiteral("%1 cannot be read (%2) nor moved aside").arg(m_path, why));
    // The load itself reports nothing, so say once where the old histories went: on standard
    // error, and to the caller for the user.
    std::fprintf(stderr, "ornivo: the settings file %s could not be read (%s); moved to %s\n",
                 qPrintable(m_path), qPrintable(why), qPrintable(aside));
    if (opening)
        opening->Notice = QStringLiteral("The settings file %1 could not be read (%2). It was "
                                         "moved to %3, and the settings start anew.")
                              .arg(m_path, why, aside);
    // parse may have stored the values that came before the bad line; they are dropped so that the
    // settings really start empty.
    m_values.clear();
    m_dirty = true;
    return true;
}

// Goes through the text line by line and stops at the first bad one, leaving the earlier values in
// out. Blank lines and lines starting with a semicolon are skipped, even before the header.
bool RegistryFileKey::parse(const QString& text, std::vector<std::pair<QString, Value>>& out,
                            QString* error)
{
    out.clear();
    // The two-character break comes first in the pattern, so that it counts as one line end and
    // the line numbers in messages stay right.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    bool headerSeen = false;
    for (int i = 0; i < lines.size(); ++i)
    {
        QString line = lines[i].trimmed();
        // The loop moves i on to the last joined line, so an error in a continued value names the
        // line where it ends.
        while (line.endsWith(u'\\') && i + 1 < lines.size())
        {
            // Hex data continued; appended in place, so long data stays linear.
            line.chop(1);
            line += QStringView(lines[++i]).trimmed();
        }
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (!headerSeen)
        {
            // The older header is accepted too, but compose writes only kHeader, so such a file
            // changes its header on the next save.
            headerSeen = line == kHeader || line == QLatin1String("REGEDIT4");
            if (!headerSeen)
            {
                if (error)
                    *error = QStringLiteral("no header line");
                return false;
            }
            continue;
        }
        if (line.startsWith(u'['))
            continue; // the one key of the file
        QString name;
        int pos = 0;
        // The at sign stands for the unnamed value. It is stored with an empty name, which compose
        // turns back into the sign.
        if (line.startsWith(u'@'))
            pos = 1;
        else if (!readQuoted(line, pos, name))
        {
            if (error)
                *error = QStringLiteral("line %1: bad value name").arg(i + 1);
            return false;
        }
        Value v;
        if (pos >= line.size() || line[pos] != u'=' || !parseData(line.mid(pos + 1).trimmed(), v))
        {
            if (error)
                *error = QStringLiteral("line %1: bad value").arg(i + 1);
            return false;
        }
        // Values keep the order of the file, and compose writes them in that order.
        out.emplace_back(name, v);
    }
    return true;
}

// The inverse of parse: each value goes on a single line in a form that parseData reads back as
// the same kind. Comments and the line breaks within long hex data are not kept.
QString RegistryFileKey::compose(const std::vector<std::pair<QString, Value>>& values)
{
    QString out = kHeader + QStringLiteral("\n\n") + kKeyLine + u'\n';
    for (const auto& [name, v] : values)
    {
        out += (name.isEmpty() ? QStringLiteral("@") : quoted(name)) + u'=';
        switch (v.kind)
        {
        case Value::Integer:
            // Padded to eight digits: 10 is written as dword:0000000a.
            out += QStringLiteral("dword:%1").arg(v.number, 8, 16, QLatin1Char('0'));
            break;
        case Value::ExpandString:
            // The quoted form would be read back as a plain String, so this kind is written as hex
            // even when its text is simple.
            out += QStringLiteral("hex(2):") + utf16Hex(v.text);
            break;
        case Value::Other:
            out += v.raw;
            break;
        case Value::String:
            out += needsHex(v.text) ? QStringLiteral("hex(1):") + utf16Hex(v.text) : quoted(v.text);
            break;
        }
        out += u'\n';
    }
    return out;
}

// The pointer leads into m_values, so it holds only until a value is added or removed.
RegistryFileKey::Value* RegistryFileKey::find(const QString& name)
{
    for (auto& [n, v] : m_values)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return &v; // names ignore case
    return nullptr;
}

const RegistryFileKey::Value* RegistryFileKey::find(const QString& name) const
{
    // Casting const away is allowed here because the other overload changes nothing.
    return const_cast<RegistryFileKey*>(this)->find(name);
}

// An existing value keeps its place and the spelling of its name, but its kind is replaced along
// with its data. The key becomes dirty even if the new value equals the old.
void RegistryFileKey::put(const QString& name, const Value& v)
{
    if (Value* old = find(name))
        *old = v;
    else
        m_values.emplace_back(name, v);
    m_dirty = true;
}

// Always returns false, so a caller can record the message and give up in one statement.
bool RegistryFileKey::fail(const QString& text)
{
    m_error = text;
    return false;
}

bool RegistryFileKey::valueExists(const QString& name) const
{
    return find(name) != nullptr;
}

bool RegistryFileKey::readString(const QString& name, QString& out)
{
    const Value* v = find(name);
    if (!v)
        return fail(QStringLiteral("Value \"%1\" does not exist").arg(name));
    if (v->kind != Value::String && v->kind != Value::ExpandString)
        return fail(QStringLiteral("Invalid data type for '%1'").arg(name));
    // Reached only on success; on failure out keeps what the caller put there, such as a default.
    // An ExpandString is returned as stored, with its variables not expanded.
    out = v->text;
    return true;
}

bool RegistryFileKey::readInteger(const QString& name, qint32& out)
{
    const Value* v = find(name);
    if (!v)
        return fail(QStringLiteral("Value \"%1\" does not exist").arg(name));
    if (v->kind != Value::Integer)
        return fail(QStringLiteral("Invalid data type for '%1'").arg(name));
    // The file holds the number unsigned, and the cast restores the sign: -1 is written as
    // dword:ffffffff and read back as -1.
    out = qint32(v->number);
    return true;
}

bool RegistryFileKey::writeString(const QString& name, const QString& value)
{
    if (m_closed)
        return fail(QStringLiteral("The settings key is closed"));
    Value v;
    v.text = value;
    put(name, v);
    return true;
}

bool RegistryFileKey::writeInteger(const QString& name, qint32 value)
{
    if (m_closed)
        return fail(QStringLiteral("The settings key is closed"));
    Value v;
    v.kind = Value::Integer;
    v.number = quint32(value);
    put(name, v);
    return true;
}

bool RegistryFileKey::deleteValue(const QString& name)
{
    if (m_closed)
        return fail(QStringLiteral("The settings key is closed"));
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
    {
        if (it->first.compare(name, Qt::CaseInsensitive) == 0)
        {
            // Erasing invalidates the iterator, so the function must return without going round
            // the loop again.
            m_values.erase(it);
            m_dirty = true;
            return true;
        }
    }
    return fail(QStringLiteral("Value \"%1\" does not exist").arg(name));
}

bool RegistryFileKey::close()
{
    if (m_closed)
        return m_error.isEmpty();
    // Set before the writing starts, so a failed save is not tried again by the destructor.
    m_closed = true;
    bool ok = true;
    if (m_dirty)
    {
        // The whole text or nothing: a short write must not replace the old store.
        const QByteArray bytes = compose(m_values).toUtf8();
        platform::AtomicFile out(m_path);
        FileError why;
        ok = out.Open(&why);
        if (ok && out.Device().write(bytes) != bytes.size())
        {
            why.Reason = out.Device().errorString();
            ok = false;
        }
        // Commit runs only after a complete write. If opening, writing or committing fails, why
        // holds the reason for the message below.
        ok = ok && out.Commit(&why);
        if (!ok)
            m_error = QStringLiteral("Cannot write %1: %2").arg(m_path, why.Reason);
    }
    // The lock goes last, after the new file is in place; released earlier, it would let another
    // instance load the old values.
    m_lock.reset(); // unlocks
    return ok;
}

QString UserKeyDefaultLocation()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path is ignored like an empty one, since it would make the location depend on the
    // current folder.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Velmorant/Ornivo.reg");
}

std::unique_ptr<RegistryKey> OpenUserKey(const QString& location, QString* error,
                                         KeyOpening* opening)
{
    return RegistryFileKey::open(location, error, opening);
}

} // namespace ornivo
