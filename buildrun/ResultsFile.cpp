/*
 * Turns result lines into the bytes of a results file and an old file's bytes back into lines.
 * Writing goes through a temporary file that replaces the old one at commit, while the encoding
 * itself works on any open device. Lines are gathered in one large chunk, which is sent when full
 * and once more at the end. Reading loads the whole file, decodes it and then splits it.
 */
#include "buildrun/ResultsFile.h"

#include "base/TextDecoding.h"
#include "engine/ResultLines.h"
#include "platform/ResultsPath.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>
#include <cstring>

namespace ornivo
{

namespace
{

// The caller must have made room for two bytes per UTF-16 unit; `out` is moved past them. The
// target may be unaligned, which memcpy allows.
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
    // Unbuffered (the writer sends large chunks anyway): a write that fails is seen by the
    // writer. A buffered one would fail only when commit() flushes, and commit() does not count
    // that failure, so a cut file would replace the old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    {
        *error = file.errorString();
        return false;
    }
    if (!WriteResultsTo(file, lines, error, encoding))
    {
        // The error text is already set by WriteResultsTo. Cancelling drops the temporary file and
        // leaves the old one as it was.
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
    {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool WriteResultsTo(QIODevice& out, const TResultLines& lines, QString* error,
                    ResultsEncoding encoding)
{
    constexpr qsizetype kChunk = 1 << 20;
    QByteArray chunk;
    // The size is tested after a whole line, so the chunk overshoots; the spare 4096 bytes usually
    // save a reallocation.
    chunk.reserve(kChunk + 4096);
    const auto flush = [&]()
    {
        // A short write counts as a failure, since the rest of the chunk is not sent again.
        const bool ok = out.write(chunk) == chunk.size();
        chunk.resize(0);
        return ok;
    };
    const bool utf8 = encoding == ResultsEncoding::Utf8;
    // Each line on its own, as a one-line conversion would: nothing carries over between lines.
    QStringEncoder toUtf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Straight from where the lines are stored into the chunk: no string per line.
    const auto put = [&](QStringView text)
    {
        const qsizetype at = chunk.size();
        if (utf8)
        {
            // requiredSpace() is an upper bound, so the chunk is cut back to what was really
            // encoded.
            chunk.resize(at + toUtf8.requiredSpace(text.size()));
            char* end = toUtf8.appendToBuffer(chunk.data() + at, text);
            chunk.resize(end - chunk.constData());
            return;
        }
        chunk.resize(at + text.size() * 2);
        char* to = chunk.data() + at;
        AppendUtf16Le(to, text);
    };
    // Stored low byte first, this unit becomes FF FE.
    const char16_t mark[] = {0xFEFF};
    const QStringView lineEnd = utf8 ? QStringView(u"\n") : QStringView(u"\r\n");
    if (!utf8)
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

ResultsEncoding EncodingOfFile(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.read(2) == QByteArray("\xFF\xFE", 2))
        return ResultsEncoding::Utf16Le;
    return ResultsEncoding::Utf8;
}

QStringList DecodeTextLines(const QByteArray& bytes)
{
    const QString text = DecodeText(bytes);

    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i)
    {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        // CR LF is one break: "a\r\nb\n\nc" gives "a", "b", "" and "c".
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
    // readAll() returns what it got even after a failure, so the error has to be asked for
    // separately.
    if (file.error() != QFileDevice::NoError)
    {
        *error = file.errorString();
        return false;
    }
    *lines = DecodeTextLines(bytes);
    return true;
}

} // namespace ornivo
