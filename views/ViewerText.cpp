#include "views/ViewerText.h"

#include "base/PathTerms.h"
#include "base/TextDecoding.h"

#include <QFile>
#include <QSaveFile>

namespace ornivo
{

QString DecodeViewerText(const QByteArray& bytes)
{
    QString text = DecodeText(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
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
    // Unbuffered: a write that fails is seen here. A buffered one would fail only when commit()
    // flushes, and commit() does not count that failure: the cut file would replace the old one.
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size()
        && file.commit())
        return true;
    error = QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString());
    return false;
}

QString ViewerSaveName(const QString& chosen)
{
    if (ExtractFileExt(chosen).compare(QLatin1String(".txt"), Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + QLatin1String(".txt");
}

} // namespace ornivo
