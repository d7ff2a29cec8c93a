#pragma once
// File helpers of the build tests: raw bytes in and out, the results file's encoding written
// out independently of the code under test, and a small tmpfs for full and read-only volumes.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace ornivo::test
{

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// FF FE, then every line as UTF-16LE followed by CR LF.
inline QByteArray Utf16File(const QStringList& lines)
{
    QByteArray out("\xFF\xFE", 2);
    for (const QString& line : lines)
    {
        for (const QChar c : line + QStringLiteral("\r\n"))
        {
            out.append(char(c.unicode() & 0xFF));
            out.append(char(c.unicode() >> 8));
        }
    }
    return out;
}

// The inverse of Utf16File; a malformed file gives a single marker line.
inline QStringList DecodeUtf16File(const QByteArray& bytes)
{
    if (!bytes.startsWith("\xFF\xFE") || bytes.size() % 2 != 0)
        return {QStringLiteral("<not a results file>")};
    QString text;
    for (qsizetype i = 2; i < bytes.size(); i += 2)
        text.append(QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8))));
    if (!text.endsWith(QStringLiteral("\r\n")))
        return {QStringLiteral("<no final CR LF>")};
    text.chop(2);
    return text.split(QStringLiteral("\r\n"));
}

// Writes zeros until the volume refuses more.
inline void FillVolume(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, '\0');
    while (f.write(block) == block.size() && f.flush())
    {
    }
}

// A tmpfs mounted for one test and detached again at the end.
class TmpfsMount
{
public:
    TmpfsMount(const QString& where, const char* options)
        : m_where(where)
    {
        QDir().mkpath(where);
        if (::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0, options) == 0)
            m_mounted = true;
        else
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TmpfsMount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_where).constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool ok() const { return m_mounted; }
    QString error() const { return m_error; }
    bool remountReadOnly()
    {
        if (::mount(nullptr, QFile::encodeName(m_where).constData(), nullptr,
                    MS_REMOUNT | MS_RDONLY, nullptr)
            == 0)
            return true;
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }

private:
    QString m_where;
    bool m_mounted = false;
    QString m_error;
};

} // namespace ornivo::test
