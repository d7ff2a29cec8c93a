// Reading and writing the viewer's text files, and the name a Save through the dialog writes.
#include "views/ViewerText.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
