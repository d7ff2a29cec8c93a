#pragma once
// Starts a desktop entry's Exec line the way a file manager does, by the desktop-entry rules:
// string-value escapes first, then quoted arguments, then field codes. No shell is involved.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace testexec
{

// The raw value of key in group, read by hand (QSettings would mangle the escapes).
inline QString rawValue(const QString& file, const QString& group, const QString& key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString current;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n'))
    {
        if (line.startsWith(u'['))
            current = line.mid(1, line.size() - 2);
        else if (current == group && line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    return {};
}

inline QString unescapeValue(const QString& v)
{
    QString out;
    for (qsizetype i = 0; i < v.size(); ++i)
    {
        if (v[i] != u'\\' || i + 1 == v.size())
        {
            out += v[i];
            continue;
        }
        const QChar c = v[++i];
        out += c == u's'   ? QChar(u' ')
               : c == u'n' ? QChar(u'\n')
               : c == u't' ? QChar(u'\t')
               : c == u'r' ? QChar(u'\r')
                           : c;
    }
    return out;
}

// Splits into arguments; nullopt when the quoting is broken. %f becomes file, %% a percent.
inline std::optional<QStringList> expandExec(const QString& exec, const QString& file)
{
    QStringList args;
    QString cur;
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i)
    {
        const QChar c = exec[i];
        if (quoted)
        {
            if (c == u'"')
            {
                quoted = false;
                continue;
            }
            if (c == u'\\' && i + 1 < exec.size() && QStringLiteral("\"`$\\").contains(exec[i + 1]))
            {
                cur += exec[++i];
                continue;
            }
            // Unescaped reserved characters inside quotes are a malformed line.
            if (c == u'\\' || c == u'`' || c == u'$')
                return std::nullopt;
            if (c == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%')
            {
                cur += u'%';
                ++i;
                continue;
            }
            cur += c;
        }
        else if (c == u' ')
        {
            if (inArg)
                args << cur;
            cur.clear();
            inArg = false;
        }
        else if (c == u'"')
        {
            quoted = inArg = true;
        }
        else if (c == u'%' && i + 1 < exec.size())
        {
            const QChar code = exec[++i];
            if (code == u'%')
                cur += u'%';
            else if (code == u'f')
                cur += file;
            else
                return std::nullopt;
            inArg = true;
        }
        else
        {
            cur += c;
            inArg = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArg)
        args << cur;
    return args;
}

// Splits a command line as GLib's shell-style parser does (the file managers' actions go
// through it): blanks separate words, '...' is literal, "..." takes a backslash before
// $ ` " \ and a line break, a backslash outside quotes escapes the next character, and a word
// starting with # begins a comment. Nothing is expanded. nullopt on an unclosed quote.
inline std::optional<QStringList> shellSplit(const QString& line)
{
    QStringList args;
    QString cur;
    bool inArg = false;
    for (qsizetype i = 0; i < line.size(); ++i)
    {
        const QChar c = line[i];
        if (c == u' ' || c == u'\t' || c == u'\n')
        {
            if (inArg)
                args << cur;
            cur.clear();
            inArg = false;
        }
        else if (c == u'#' && !inArg)
        {
            while (i < line.size() && line[i] != u'\n')
                ++i;
        }
        else if (c == u'\'')
        {
            const qsizetype end = line.indexOf(u'\'', i + 1);
            if (end < 0)
                return std::nullopt;
            cur += line.mid(i + 1, end - i - 1);
            i = end;
            inArg = true;
        }
        else if (c == u'"')
        {
            for (++i;; ++i)
            {
                if (i >= line.size())
                    return std::nullopt;
                if (line[i] == u'"')
                    break;
                if (line[i] == u'\\' && i + 1 < line.size()
                    && QStringLiteral("$`\"\\\n").contains(line[i + 1]))
                    ++i;
                cur += line[i];
            }
            inArg = true;
        }
        else if (c == u'\\' && i + 1 < line.size())
        {
            cur += line[++i];
            inArg = true;
        }
        else
        {
            cur += c;
            inArg = true;
        }
    }
    if (inArg)
        args << cur;
    return args;
}

// A path as GLib quotes it for a command line: in single quotes, each ' written as '\''.
inline QString gShellQuote(const QString& s)
{
    QString out = QStringLiteral("'");
    for (const QChar c : s)
        out += c == u'\'' ? QStringLiteral("'\\''") : QString(c);
    return out + u'\'';
}

// A local path as a file URI the way GIO writes it, leaving unescaped every character a path
// may keep (the widest set, so the hardest case for the command line).
inline QString gioUri(const QString& path)
{
    const QByteArray keep = "-._~!$&'()*+,;=:@/";
    QString out = QStringLiteral("file://");
    for (const char b : path.toUtf8())
    {
        const auto u = static_cast<unsigned char>(b);
        if ((u < 0x80 && QChar(b).isLetterOrNumber()) || keep.contains(b))
            out += QChar(b);
        else
            out += u'%' + QString::number(u, 16).rightJustified(2, u'0').toUpper();
    }
    return out;
}

// Runs program with args (and env additions, cwd) and returns what the probe recorded.
inline std::optional<QStringList> runProbe(const QString& program, const QStringList& args,
                                           const QString& outFile,
                                           const QProcessEnvironment& extra = {},
                                           const QString& cwd = {})
{
    QFile::remove(outFile);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORNIVO_PROBE_OUT"), outFile);
    for (const QString& k : extra.keys())
        env.insert(k, extra.value(k));
    p.setProcessEnvironment(env);
    if (!cwd.isEmpty())
        p.setWorkingDirectory(cwd);
    p.start(program, args);
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return std::nullopt;
    QFile f(outFile);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList got = QString::fromUtf8(f.readAll()).split(QChar(u'\0'));
    got.removeLast(); // after the final NUL
    return got;
}

} // namespace testexec
