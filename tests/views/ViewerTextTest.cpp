// Reading and writing the viewer's text files, and the name a Save through the dialog writes.
#include "views/ViewerText.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace ornivo;

namespace
{
QByteArray Utf16(const QString& s, bool bigEndian)
{
    QByteArray out;
    for (QChar c : s)
    {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// All pieces in the order the viewer puts them together: the first, then those between, then
// the last one (which comes second). Checks that order on the way.
QString Joined(ViewerPieces& pieces, QString* first = nullptr, QString* last = nullptr)
{
    QString head, between, tail;
    ViewerPiece piece;
    for (int n = 0; pieces.Next(piece); ++n)
    {
        if (n == 0)
            head = piece.Text;
        else if (piece.AtEnd)
        {
            if (n != 1)
                return QStringLiteral("<the last piece came as piece %1>").arg(n);
            tail = piece.Text;
        }
        else
            between += piece.Text;
        if (n == 0 && piece.AtEnd)
            return QStringLiteral("<the first piece is marked as the last>");
    }
    if (first)
        *first = head;
    if (last)
        *last = tail;
    return head + between + tail;
}

// A file of UTF-16 units drawn from the characters that matter to the cuts and the decoding.
QByteArray RandomUtf16(quint32 seed, int units, bool bigEndian)
{
    static const char16_t kinds[] = {u'a',   u'\r',  u'\n',  u'\r', u'\n',
                                     0xD800, 0xDC00, 0xFEFF, 0xE9};
    QRandomGenerator random(seed);
    QString text;
    text.reserve(units);
    // Runs of one kind, so that long lines, blank lines and long runs of breaks all occur.
    while (text.size() < units)
    {
        const QChar c(kinds[random.bounded(int(std::size(kinds)))]);
        const int run = c == u'a' ? random.bounded(1, 3000) : random.bounded(1, 4);
        text += QString(run, c);
    }
    text.truncate(units);
    return QByteArray(bigEndian ? "\xFE\xFF" : "\xFF\xFE") + Utf16(text, bigEndian);
}
} // namespace

class ViewerTextTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString sample = QStringLiteral("Ä ö\u4E2D\r\nline 2\r\n");
        QTest::newRow("UTF-16LE with mark, results file lines")
            << QByteArray("\xFF\xFE") + Utf16(sample, false) << QStringLiteral("Ä ö\u4E2D\nline 2");
        QTest::newRow("UTF-16BE with mark")
            << QByteArray("\xFE\xFF") + Utf16(sample, true) << QStringLiteral("Ä ö\u4E2D\nline 2");
        QTest::newRow("UTF-8 with mark")
            << QByteArray("\xEF\xBB\xBF") + sample.toUtf8() << QStringLiteral("Ä ö\u4E2D\nline 2");
        QTest::newRow("UTF-8 without mark")
            << sample.toUtf8() << QStringLiteral("Ä ö\u4E2D\nline 2");
        QTest::newRow("not UTF-8 keeps every byte")
            << QByteArray("caf\xE9\n") << QStringLiteral("café");
        QTest::newRow("lone CR and LF break lines")
            << QByteArray("a\rb\nc") << QStringLiteral("a\nb\nc");
        QTest::newRow("CR before CR LF, and a final lone CR")
            << QByteArray("a\r\r\nb\r\n\rc\r") << QStringLiteral("a\n\nb\n\nc");
        QTest::newRow("breaks of every kind, many of them")
            << QByteArray("x\r\n").repeated(3000) + QByteArray("y\rz")
            << QStringLiteral("x\n").repeated(3000) + QStringLiteral("y\nz");
        QTest::newRow("only one final break dropped")
            << QByteArray("a\n\n") << QStringLiteral("a\n");
        QTest::newRow("empty file") << QByteArray() << QString();
        QTest::newRow("mark only") << QByteArray("\xFF\xFE") << QString();
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(DecodeViewerText(bytes), text);
    }

    void saveName_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "/d/notes"
                                      << "/d/notes.txt";
        QTest::newRow("upper-case .TXT kept") << "/d/Report.TXT"
                                              << "/d/Report.TXT";
        QTest::newRow("other extension") << "/d/list.log"
                                         << "/d/list.log.txt";
        QTest::newRow(".txt kept") << "/d/a.txt"
                                   << "/d/a.txt";
        QTest::newRow("dot only in the folder") << "/d.txt/notes"
                                                << "/d.txt/notes.txt";
        QTest::newRow("trailing dot") << "/d/notes."
                                      << "/d/notes..txt";
    }
    void saveName()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QCOMPARE(ViewerSaveName(chosen), written);
    }

    // A file comes in pieces: joined they are the file's text, as read whole, whatever its
    // encoding and line breaks and wherever the cuts fall; the first piece holds the first
    // lines and the last piece the last ones.
    void piecesOfAFileJoinToItsText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QString results;
        for (int i = 0; i < 120000; ++i)
            results += QStringLiteral("|   |-- file %1.txt\r\n").arg(i);
        QTest::newRow("results file of many pieces")
            << QByteArray("\xFF\xFE") + Utf16(results, false);
        QTest::newRow("big-endian results file") << QByteArray("\xFE\xFF") + Utf16(results, true);
        QTest::newRow("UTF-8 results file") << results.toUtf8();
        QTest::newRow("not UTF-8") << QByteArray("caf\xE9 \r\n").repeated(200000);
        QTest::newRow("one line longer than a piece")
            << QByteArray("\xFF\xFE")
                   + Utf16(QString(3 * ViewerPieces::PieceChars, u'x') + QStringLiteral("\r\nend"),
                           false);
        // Long lines, so that no break is near a cut and it falls inside a CR LF.
        const QString astride = QString(ViewerPieces::PieceChars - 1, u'x') + QStringLiteral("\r\n")
                                + QString(2 * ViewerPieces::PieceChars, u'y')
                                + QStringLiteral("\r\nz");
        QTest::newRow("a CR LF astride a cut") << QByteArray("\xFF\xFE") + Utf16(astride, false);
        QTest::newRow("odd last byte") << QByteArray("\xFF\xFE") + Utf16(results, false) + "z";
        QTest::newRow("a final CR LF")
            << QByteArray("\xFF\xFE") + Utf16(QStringLiteral("a\r\n"), false);
        QTest::newRow("a final CR after CR LF")
            << QByteArray("\xFF\xFE") + Utf16(QStringLiteral("a\r\n\r"), false);
        QTest::newRow("mark only") << QByteArray("\xFF\xFE");
        QTest::newRow("empty") << QByteArray();
        for (quint32 seed = 1; seed <= 12; ++seed)
        {
            const int units = int(QRandomGenerator(seed).bounded(1, 3 * ViewerPieces::PieceChars));
            QTest::addRow("random %u", seed) << RandomUtf16(seed, units, seed % 2 == 0);
        }
    }
    void piecesOfAFileJoinToItsText()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pieces.txt"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), bytes.size());
        }
        QString error, first, last;
        const auto pieces = ViewerPieces::FromFile(path, error);
        QVERIFY2(pieces, qPrintable(error));
        const QString whole = DecodeViewerText(bytes);
        QVERIFY(Joined(*pieces, &first, &last) == whole); // not QCOMPARE: megabytes of text
        QVERIFY(pieces->Error().isEmpty());
        QVERIFY(first.count(u'\n') < ViewerPieces::FirstLines);
        QVERIFY(whole.startsWith(first));
        QVERIFY(whole.endsWith(last));
        // The last piece is a screen's worth, unless it is all that follows the first.
        if (first.size() + last.size() < whole.size())
        {
            QVERIFY(last.count(u'\n') <= ViewerPieces::FirstLines);
            QVERIFY(last.size() <= ViewerPieces::PieceChars);
        }
    }

    // A text from a build is cut as it is: no break changed, none dropped.
    void piecesOfATextKeepItAsItIs()
    {
        for (quint32 seed = 20; seed < 24; ++seed)
        {
            const QByteArray bytes = RandomUtf16(seed, 2 * ViewerPieces::PieceChars, false);
            const QString text = QString::fromUtf16(
                reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
            const auto pieces = ViewerPieces::FromText(text + u'\n');
            QVERIFY(Joined(*pieces) == text + u'\n');
        }
    }

    // A file that becomes shorter while its pieces are read ends them with an error naming it.
    void fileCutShortWhileReadReportsIt()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shrinks.txt"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("\xFF\xFE")
                    + Utf16(QStringLiteral("line\r\n").repeated(400000), false));
        }
        QString error;
        const auto pieces = ViewerPieces::FromFile(path, error);
        QVERIFY2(pieces, qPrintable(error));
        ViewerPiece piece;
        QVERIFY(pieces->Next(piece));
        QVERIFY(pieces->Next(piece) && piece.AtEnd);
        QVERIFY(QFile::resize(path, 1 << 20));
        int between = 0;
        while (pieces->Next(piece))
            ++between;
        QVERIFY(between < 4);
        QVERIFY2(pieces->Error().contains(path), qPrintable(pieces->Error()));
    }

    // Plain UTF-8 without a mark, every line ended by LF; read back it is the same text.
    void writeAndReadBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        const QString text = QStringLiteral("Ä\u4E2D\u00A0x\n\nlast");
        QString error;
        QVERIFY2(WriteViewerFile(path, text, error), qPrintable(error));
        QCOMPARE(ReadAll(path), text.toUtf8() + "\n");
        QString back;
        QVERIFY(ReadViewerFile(path, back, error));
        QCOMPARE(back, text);
    }

    void writeEmptyTextMakesEmptyFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("empty.txt"));
        QString error;
        QVERIFY(WriteViewerFile(path, QString(), error));
        QCOMPARE(ReadAll(path), QByteArray());
    }

    void failuresReportAndLeaveFilesAlone()
    {
        QTemporaryDir dir;
        QString error, text;
        QVERIFY(!WriteViewerFile(dir.filePath(QStringLiteral("missing/out.txt")),
                                 QStringLiteral("x"), error));
        QVERIFY(error.contains(QStringLiteral("missing/out.txt")));
        QVERIFY(!ReadViewerFile(dir.filePath(QStringLiteral("absent.txt")), text, error));
        QVERIFY(error.contains(QStringLiteral("absent.txt")));
        // A folder in the way of the file: the write fails and the folder is untouched.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.txt")));
        QVERIFY(!WriteViewerFile(dir.filePath(QStringLiteral("taken.txt")), QStringLiteral("x"),
                                 error));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("taken.txt"))).isDir());
    }

    // A save that fails half-way (the file-size limit stands in for a full volume, for any
    // user) reports the file and leaves the old one whole, with no temporary file beside it.
    void saveFailingHalfWayKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("lines");
        // Above and below the size a file's own write buffer holds back until it is closed.
        QTest::newRow("large") << 2000;
        QTest::newRow("small") << 200;
    }
    void saveFailingHalfWayKeepsTheOldFile()
    {
        QFETCH(int, lines);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.txt"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("precious\n");
        }
        const QString text = QStringLiteral("a long line of the new text\n").repeated(lines);
        QString error;
        bool saved = true;
        {
            ornivo::test::FileSizeLimit limit(1024);
            QVERIFY(limit.ok());
            saved = WriteViewerFile(path, text, error);
        }
        QVERIFY(!saved);
        QVERIFY2(error.contains(path), qPrintable(error));
        QCOMPARE(ReadAll(path), QByteArray("precious\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("notes.txt")});
    }
};

QTEST_GUILESS_MAIN(ViewerTextTest)
#include "ViewerTextTest.moc"
