/*
 * Decodes by byte-order mark, else as UTF-8, else as Latin-1.
 */
#include "base/TextDecoding.h"

#include <QStringDecoder>

namespace ornivo
{

QString DecodeText(const QByteArray& bytes)
{
    if (const auto byMark = QStringConverter::encodingForData(bytes))
    {
        // The decoder drops the mark itself.
        QStringDecoder decoder(*byMark, QStringConverter::Flag::Stateless);
        return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The decoding runs when the result becomes a QString, so hasError means something only after
    // this line.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

} // namespace ornivo
