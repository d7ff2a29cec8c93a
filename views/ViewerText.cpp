#include "views/ViewerText.h"

#include "base/PathTerms.h"
#include "base/TextDecoding.h"
#include "platform/AtomicFile.h"

#include <QFile>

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
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
    {
        error = QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
    {
        error = QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString());
        return false;
    }
    text = DecodeViewerText(bytes);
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

QString ViewerSaveName(const QString& chosen)
{
    if (ExtractFileExt(chosen).compare(QLatin1String(".txt"), Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + QLatin1String(".txt");
}

} // namespace ornivo
