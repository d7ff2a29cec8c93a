#include "buildrun/ResultsFile.h"

#include "base/TextDecoding.h"
#include "engine/ResultLines.h"
#include "platform/AtomicFile.h"
#include "platform/ResultsPath.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>
#include <cstring>

namespace ornivo
{

namespace
{

void AppendUtf16Le(char*& out, QStringView text)
{
    const qsizetype n = text.size();
    if (n == 0)
        return;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    std::memcpy(out, text.utf16(), size_t(n) * 2);
#else
    qToLittleEndian<char16_t>(text.utf16(), n, out);
#endif
    out += n * 2;
}

} // namespace

bool WriteResultsFile(const QString& path, const TResultLines& lines, QString* error,
                      ResultsEncoding encoding)
{
    platform::AtomicFile file(path);
    FileError why;
    if (!file.Open(&why) || !WriteResultsTo(file.Device(), lines, error, encoding))
    {
        if (!why.IsEmpty())
            *error = why.Reason;
        return false;
    }
    if (!file.Commit(&why))
    {
        *error = why.Reason;
        return false;
    }
    return true;
}

QString OutputPathProblem(const QString& path)
{
    switch (platform::KindOfPath(path))
    {
    case platform::PathKind::Special:
        return QStringLiteral("The results file %1 is not a regular file (a pipe, socket or "
                              "device); the results are not written to it.")
            .arg(path);
    case platform::PathKind::DanglingLink:
        return QStringLiteral("The results file %1 is a symbolic link to a file that does not "
                              "exist; the results are not written through it.")
            .arg(path);
    default:
        return {};
    }
}

bool WriteResultsTo(QIODevice& out, const TResultLines& lines, QString* error,
                    ResultsEncoding encoding)
{
    constexpr qsizetype kChunk = 1 << 20;
    QByteArray chunk;
    chunk.reserve(kChunk + 4096);
    const auto flush = [&]()
    {
        const bool ok = out.write(chunk) == chunk.size();
        chunk.resize(0);
        return ok;
    };
    const bool utf8 = encoding != ResultsEncoding::Utf16Le;
    // Each line on its own, as a one-line conversion would: nothing carries over between lines.
    QStringEncoder toUtf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Straight from where the lines are stored into the chunk: no string per line.
    const auto put = [&](QStringView text)
    {
        const qsizetype at = chunk.size();
        if (utf8)
        {
            chunk.resize(at + toUtf8.requiredSpace(text.size()));
            char* end = toUtf8.appendToBuffer(chunk.data() + at, text);
            chunk.resize(end - chunk.constData());
            return;
        }
        chunk.resize(at + text.size() * 2);
        char* to = chunk.data() + at;
        AppendUtf16Le(to, text);
    };
    const char16_t mark[] = {0xFEFF};
    const QStringView lineEnd = utf8 ? QStringView(u"\n") : QStringView(u"\r\n");
    if (encoding != ResultsEncoding::Utf8)
        put(QStringView(mark, 1));
    bool ok = true;
    const int count = lines.Count();
    for (int i = 0; i < count && ok; ++i)
    {
        put(lines.View(i));
        put(lineEnd);
        if (chunk.size() >= kChunk)
            ok = flush();
    }
    if (ok)
        ok = flush();
    if (!ok)
        *error = out.errorString();
    return ok;
}

ResultsEncoding EncodingOfFile(const QString& path, ResultsEncoding ifEmpty)
{
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(3) : QByteArray();
    if (head.isEmpty())
        return ifEmpty;
    if (head.startsWith("\xFF\xFE"))
        return ResultsEncoding::Utf16Le;
    if (head == "\xEF\xBB\xBF")
        return ResultsEncoding::Utf8WithMark;
    return ResultsEncoding::Utf8;
}

namespace
{

// Mostly UTF-8: at least as many valid multi-byte characters as bytes that fit no character,
// and one at least. A Latin-1 text with accents has none of the former.
bool MostlyUtf8(const QByteArray& bytes)
{
    qsizetype valid = 0;
    qsizetype invalid = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;)
    {
        const unsigned char c = p[i];
        const int length = c < 0x80                 ? 1
                           : c >= 0xC2 && c <= 0xDF ? 2
                           : c >= 0xE0 && c <= 0xEF ? 3
                           : c >= 0xF0 && c <= 0xF4 ? 4
                                                    : 0;
        int ok = length > 0 && i + length <= n ? length : 0;
        for (int k = 1; k < ok; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                ok = 0;
        if (ok == 0)
        {
            ++invalid;
            ++i;
            continue;
        }
        valid += ok > 1 ? 1 : 0;
        i += ok;
    }
    return valid > 0 && valid >= invalid;
}

QString DecodeResultsText(const QByteArray& bytes)
{
    if (QStringConverter::encodingForData(bytes) || !MostlyUtf8(bytes))
        return DecodeText(bytes);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    return utf8.decode(bytes); // each invalid byte as U+FFFD
}

} // namespace

QStringList DecodeTextLines(const QByteArray& bytes)
{
    const QString text = DecodeResultsText(bytes);

    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i)
    {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

bool ReadTextLines(const QString& path, QStringList* lines, QString* error)
{
    QFile file;
    if (!platform::OpenRegularFile(path, file, error))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
    {
        *error = file.errorString();
        return false;
    }
    *lines = DecodeTextLines(bytes);
    return true;
}

} // namespace ornivo
