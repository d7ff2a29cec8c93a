#include "views/ViewerText.h"

#include "base/PathTerms.h"
#include "base/TextDecoding.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QtEndian>
#include <vector>

namespace ornivo
{

QString DecodeViewerText(const QByteArray& bytes)
{
    QString text = DecodeText(bytes);
    // CR LF and a lone CR become LF in one pass over the text: replacing them one kind at a time
    // moves the rest of a large text again for every few hundred line breaks.
    if (text.contains(QLatin1Char('\r')))
    {
        QChar* out = text.data();
        const QChar* in = out;
        const QChar* const end = in + text.size();
        for (; in != end; ++in)
        {
            if (*in == QLatin1Char('\r'))
            {
                *out++ = QLatin1Char('\n');
                if (in + 1 != end && in[1] == QLatin1Char('\n'))
                    ++in;
                continue;
            }
            *out++ = *in;
        }
        text.truncate(out - text.constData());
    }
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

bool ReadViewerFile(const QString& fileName, QString& text, QString& error)
{
    // The pieces the viewer takes, joined in their places: the last one goes after the rest.
    const auto pieces = ViewerPieces::FromFile(fileName, error);
    if (!pieces)
        return false;
    QString last;
    text.clear();
    ViewerPiece piece;
    while (pieces->Next(piece))
        (piece.AtEnd ? last : text) += piece.Text;
    if (!pieces->Error().isEmpty())
    {
        error = pieces->Error();
        return false;
    }
    text += last;
    return true;
}

bool WriteViewerFile(const QString& fileName, const QString& text, QString& error)
{
    QByteArray bytes = text.toUtf8();
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes.append('\n');
    platform::AtomicFile file(fileName);
    FileError why;
    if (file.Open(&why))
    {
        if (file.Device().write(bytes) == bytes.size() && file.Commit(&why))
            return true;
        if (why.IsEmpty())
            why.Reason = file.Device().errorString();
    }
    error = QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, why.Reason);
    return false;
}

namespace
{

// Where the pieces' UTF-16 units come from: a text in memory or a UTF-16 file read as needed.
class UnitSource
{
public:
    virtual ~UnitSource() = default;
    virtual qint64 Size() const = 0;
    // Units [pos, pos + count) into out; false with Error() set when the read failed.
    virtual bool Read(qint64 pos, qint64 count, char16_t* out) = 0;
    virtual QString Error() const { return {}; }
};

class StringSource final : public UnitSource
{
public:
    explicit StringSource(QString text)
        : m_text(std::move(text))
    {
    }
    qint64 Size() const override { return m_text.size(); }
    bool Read(qint64 pos, qint64 count, char16_t* out) override
    {
        std::copy_n(m_text.utf16() + pos, count, out);
        return true;
    }

private:
    QString m_text;
};

// A UTF-16 file after its byte-order mark, decoded as QStringDecoder does: units as they are
// (a lone surrogate included), an odd last byte as one replacement character.
class Utf16FileSource final : public UnitSource
{
public:
    Utf16FileSource(std::unique_ptr<QFile> file, bool bigEndian)
        : m_file(std::move(file))
        , m_bigEndian(bigEndian)
        , m_bytes(m_file->size() - 2)
    {
    }
    qint64 Size() const override { return (m_bytes + 1) / 2; }
    bool Read(qint64 pos, qint64 count, char16_t* out) override
    {
        const qint64 whole = std::min(count, m_bytes / 2 - pos); // units with both bytes
        if (whole > 0)
        {
            const qint64 want = whole * 2;
            if (!m_file->seek(2 + pos * 2)
                || m_file->read(reinterpret_cast<char*>(out), want) != want)
            {
                m_error = m_file->error() != QFileDevice::NoError
                              ? m_file->errorString()
                              : QStringLiteral("The file became shorter while it was read.");
                return false;
            }
            if (m_bigEndian)
                qFromBigEndian<char16_t>(out, whole, out);
            else
                qFromLittleEndian<char16_t>(out, whole, out);
        }
        if (whole < count)
            out[count - 1] = QChar::ReplacementCharacter; // the odd last byte
        return true;
    }
    QString Error() const override { return m_error; }

private:
    std::unique_ptr<QFile> m_file;
    bool m_bigEndian;
    qint64 m_bytes; // after the mark
    QString m_error;
};

class Cutter final : public ViewerPieces
{
public:
    // normalize: CR LF and a lone CR become LF and one final line break is dropped, as a
    // file's text is read; otherwise the text is cut as it is.
    Cutter(std::unique_ptr<UnitSource> source, bool normalize, QString name = {})
        : m_source(std::move(source))
        , m_normalize(normalize)
        , m_name(std::move(name))
        , m_end(m_source->Size())
    {
    }

    // Finds where the text ends (a final line break is not part of it); false on a read error.
    bool Start()
    {
        if (!m_normalize || m_end == 0)
            return true;
        char16_t last[2] = {};
        const qint64 n = std::min<qint64>(m_end, 2);
        if (!m_source->Read(m_end - n, n, last))
            return Fail();
        if (last[n - 1] == u'\n')
            m_end -= n == 2 && last[0] == u'\r' ? 2 : 1;
        else if (last[n - 1] == u'\r')
            m_end -= 1;
        return true;
    }

    bool Next(ViewerPiece& piece) override
    {
        if (m_stage == Stage::Done)
            return false;
        qint64 from = m_at, to = 0;
        piece.AtEnd = false;
        switch (m_stage)
        {
        case Stage::First:
            if (!FirstCut(to))
                return Fail();
            m_stage = Stage::Last;
            break;
        case Stage::Last:
            if (!LastCut(from))
                return Fail();
            m_tail = from;
            to = m_end;
            piece.AtEnd = true;
            m_stage = Stage::Between;
            if (from == m_end)
                return Next(piece); // nothing after the first piece: no last piece
            break;
        case Stage::Between:
            if (m_at >= m_tail)
            {
                m_stage = Stage::Done;
                return false;
            }
            if (!CutAfter(m_at + ViewerPieces::PieceChars, m_tail, to))
                return Fail();
            break;
        case Stage::Done:
            return false;
        }
        if (!Take(from, to, piece.Text))
            return Fail();
        if (!piece.AtEnd)
            m_at = to;
        return true;
    }

    QString Error() const override { return m_error; }

private:
    enum class Stage
    {
        First,
        Last,
        Between,
        Done
    };
    static constexpr qint64 kLookAhead = 4096; // how far a cut may move to meet a line break

    bool Fail()
    {
        m_error = QStringLiteral("Cannot read file \"%1\". %2").arg(m_name, m_source->Error());
        m_stage = Stage::Done;
        return false;
    }

    // Units [pos, pos + count) into m_units.
    bool Load(qint64 pos, qint64 count)
    {
        m_units.resize(static_cast<size_t>(count));
        return count == 0 || m_source->Read(pos, count, m_units.data());
    }

    // A line break starts at i (its CR when it is a CR LF); m_units holds base... onwards.
    bool BreakStartsAt(qint64 i, qint64 base) const
    {
        const char16_t c = m_units[size_t(i - base)];
        return c == u'\r' || (c == u'\n' && (i == base || m_units[size_t(i - base - 1)] != u'\r'));
    }

    // The end of the first piece: before the line break that ends its FirstLines-th line, or
    // where a later piece would be cut when the lines are long.
    bool FirstCut(qint64& to)
    {
        const qint64 span = std::min(m_end, ViewerPieces::PieceChars);
        if (!Load(0, span))
            return false;
        int breaks = 0;
        for (qint64 i = 0; i < span; ++i)
            if (BreakStartsAt(i, 0) && ++breaks == ViewerPieces::FirstLines)
            {
                to = i;
                return true;
            }
        return CutAfter(ViewerPieces::PieceChars, m_end, to);
    }

    // A cut at or soon after `at`, before `limit`: at a line break's start when one is near,
    // else at `at` itself unless that is inside a CR LF.
    bool CutAfter(qint64 at, qint64 limit, qint64& to)
    {
        if (at >= limit)
        {
            to = limit;
            return true;
        }
        const qint64 base = at - 1; // one unit before, to see a CR before an LF
        const qint64 stop = std::min(limit, at + kLookAhead);
        if (!Load(base, stop - base))
            return false;
        for (qint64 i = at; i < stop; ++i)
            if (BreakStartsAt(i, base))
            {
                to = i;
                return true;
            }
        to = m_units[0] == u'\r' && m_units[1] == u'\n' ? at + 1 : at;
        return true;
    }

    // Where the last piece starts: at the line break before the last FirstLines lines, looked
    // for at most PieceChars back; from the first piece's end there is nothing to cut.
    bool LastCut(qint64& from)
    {
        const qint64 floor = std::max(m_at, m_end - ViewerPieces::PieceChars);
        if (floor <= m_at)
        {
            from = m_at;
            return true;
        }
        const qint64 base = floor - 1;
        if (!Load(base, m_end - base))
            return false;
        int breaks = 0;
        qint64 earliest = -1;
        for (qint64 i = m_end - 1; i >= floor; --i)
            if (BreakStartsAt(i, base))
            {
                earliest = i;
                if (++breaks == ViewerPieces::FirstLines)
                    break;
            }
        if (earliest >= 0)
            from = earliest;
        else
            from = m_units[0] == u'\r' && m_units[1] == u'\n' ? floor + 1 : floor;
        return true;
    }

    // Units [from, to) as text, line breaks made LF when normalizing.
    bool Take(qint64 from, qint64 to, QString& text)
    {
        text = QString(to - from, Qt::Uninitialized);
        char16_t* const out = reinterpret_cast<char16_t*>(text.data());
        if (to > from && !m_source->Read(from, to - from, out))
            return false;
        if (!m_normalize)
            return true;
        // One pass: replacing one kind of break at a time would move the rest again each time.
        char16_t* w = out;
        const char16_t* const end = out + (to - from);
        for (const char16_t* r = out; r != end; ++r)
        {
            if (*r == u'\r')
            {
                *w++ = u'\n';
                if (r + 1 != end && r[1] == u'\n')
                    ++r;
                continue;
            }
            *w++ = *r;
        }
        text.truncate(w - out);
        return true;
    }

    std::unique_ptr<UnitSource> m_source;
    bool m_normalize;
    QString m_name;     // the file's, for the error text
    qint64 m_end;       // units of text
    qint64 m_at = 0;    // the next piece between starts here
    qint64 m_tail = -1; // the last piece starts here
    Stage m_stage = Stage::First;
    QString m_error;
    std::vector<char16_t> m_units;
};

} // namespace

std::unique_ptr<ViewerPieces> ViewerPieces::FromText(const QString& text)
{
    auto cutter = std::make_unique<Cutter>(std::make_unique<StringSource>(text), false);
    cutter->Start();
    return cutter;
}

std::unique_ptr<ViewerPieces> ViewerPieces::FromFile(const QString& fileName, QString& error)
{
    auto file = std::make_unique<QFile>(fileName);
    // Unbuffered: the pieces are read in large blocks straight into their text.
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    {
        error = QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file->errorString());
        return nullptr;
    }
    std::unique_ptr<UnitSource> source;
    // A UTF-16 file (a results file) is decoded piece by piece as it is read; anything else
    // needs all its bytes first, to tell UTF-8 from Latin-1.
    if (!file->isSequential())
    {
        const QByteArray head = file->read(4);
        const auto byMark = QStringConverter::encodingForData(head);
        const bool mark = head.size() >= 2
                          && ((uchar(head[0]) == 0xFF && uchar(head[1]) == 0xFE)
                              || (uchar(head[0]) == 0xFE && uchar(head[1]) == 0xFF));
        if (mark && (byMark == QStringConverter::Utf16LE || byMark == QStringConverter::Utf16BE))
            source = std::make_unique<Utf16FileSource>(std::move(file),
                                                       byMark == QStringConverter::Utf16BE);
        else if (!file->seek(0))
        {
            error =
                QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file->errorString());
            return nullptr;
        }
    }
    if (!source)
    {
        const QByteArray bytes = file->readAll();
        if (file->error() != QFileDevice::NoError)
        {
            error =
                QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file->errorString());
            return nullptr;
        }
        source = std::make_unique<StringSource>(DecodeText(bytes));
    }
    auto cutter = std::make_unique<Cutter>(std::move(source), true, fileName);
    if (!cutter->Start())
    {
        error = cutter->Error();
        return nullptr;
    }
    return cutter;
}

QString ViewerSaveName(const QString& chosen)
{
    if (ExtractFileExt(chosen).compare(QLatin1String(".txt"), Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + QLatin1String(".txt");
}

} // namespace ornivo
