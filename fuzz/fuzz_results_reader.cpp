// The readers of results files: the Append merge and the picture (DecodeTextLines) and the
// viewer (DecodeViewerText, and the pieces it reads a file in, which must join to the same
// text). Any bytes decode without harm, and a UTF-16LE file with its mark,
// as the results writer makes it, comes back code unit for code unit.
#include "FuzzText.h"
#include "buildrun/ResultsFile.h"
#include "views/ViewerText.h"

#include <QTemporaryFile>

using namespace ornivo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    DecodeTextLines(bytes);
    // The viewer reads a file in pieces, cut as it is read: joined they are the whole decoded.
    static QTemporaryFile onDisk;
    if (!onDisk.isOpen())
        fuzz::Require(onDisk.open(), "a temporary file");
    onDisk.resize(0);
    onDisk.seek(0);
    onDisk.write(bytes);
    onDisk.flush();
    QString text, error;
    fuzz::Require(ReadViewerFile(onDisk.fileName(), text, error) && text == DecodeViewerText(bytes),
                  "the viewer's pieces join to the file's text");

    // The input's code units with every CR and LF taken out, as one line of a results file. A
    // first line never begins with U+0000 (it is the header); FF FE 00 00 would be read as the
    // UTF-32 mark.
    QString line;
    for (std::size_t i = 0; i + 1 < size; i += 2)
    {
        const char16_t unit = char16_t(data[i] | (data[i + 1] << 8));
        if (unit != u'\r' && unit != u'\n' && (unit != 0 || !line.isEmpty()))
            line.append(QChar(unit));
    }
    QByteArray file("\xFF\xFE", 2);
    for (const QChar c : line + QStringLiteral("\r\n"))
    {
        file.append(char(c.unicode() & 0xFF));
        file.append(char(c.unicode() >> 8));
    }
    const QStringList lines = DecodeTextLines(file);
    fuzz::Require(line.isEmpty() ? lines == QStringList{QString()} || lines.isEmpty()
                                 : lines == QStringList{line},
                  "a results file line comes back unchanged");
    return 0;
}
