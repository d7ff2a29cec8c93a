// The picture export through a scripted main window: geometry, names, messages, stop, the
// encoder's limits, platform errors, and the JPEG read back with libjpeg.
#include "views/PictureExport.h"
#include "JpegProbe.h"
#include "platform/gui/Dialogs.h"
#include "views/JpegWriter.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace ornivo;

namespace
{

// Plays the main window: records what the export does to it.
class ScriptedHost : public PictureHost
{
public:
    QString path;
    bool busy = false;
    int dpi = 96;
    std::uint64_t freeSpace = 1ull << 40;
    std::atomic<bool> stop{false};
    std::function<void(ScriptedHost&)> onMessages; // runs inside processMessages

    // The -1 tells a maximum that was never set from a real maximum of 0.
    int buildingChanges = 0, progressMax = -1, steps = 0, pumps = 0, focusCalls = 0;
    bool busyCursor = false;
    // Holds the latest text, while statusSeen keeps every text in order, including those cleared
    // again by the end.
    QString status;
    bool stopCaption = false;
    QString hint;
    QStringList statusSeen;

    QString resultsPathText() const override { return path; }
    bool building() const override { return busy; }
    void setBuilding(bool on) override
    {
        busy = on;
        ++buildingChanges;
    }
    void setProgressMax(int max) override { progressMax = max; }
    void setProgressPosition(int) override {}
    void stepProgress() override { ++steps; }
    void setStatusText(const QString& text) override
    {
        status = text;
        statusSeen << text;
    }
    void setStopButton(bool s, const QString& h) override
    {
        stopCaption = s;
        hint = h;
    }
    void processMessages() override
    {
        // Counted before the check, since a failing check leaves this method at once and the hook
        // is then not run.
        ++pumps;
        QVERIFY(busy); // messages run only inside the exporting state
        if (onMessages)
            onMessages(*this);
    }
    std::atomic<bool>& stopRequested() override { return stop; }
    int screenDpi() const override { return dpi; }
    void focusResultsPath() override { ++focusCalls; }
    void setBusyCursor(bool on) override { busyCursor = on; }
    std::uint64_t availableDiskSpace(const QString&) const override { return freeSpace; }

    // A failing check here returns from this helper and not from the calling test. The failure is
    // still recorded, but the caller's later lines run.
    void expectIdle() const
    {
        QVERIFY(!busy);
        QVERIFY(!busyCursor);
        QVERIFY(!stopCaption);
        QCOMPARE(status, QString());
    }
};

// A results file as the Build run writes it: UTF-16LE, BOM, CR LF.
void writeResults(const QString& path, const QStringList& lines)
{
    QString text = QStringLiteral("\uFEFF");
    for (const QString& l : lines)
        text += l + QStringLiteral("\r\n");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The string's own 16-bit units are written as they lie in memory, which is little-endian on a
    // little-endian machine. Each unit takes two bytes, hence the doubled size.
    f.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QStringList linesOfLength(const QList<int>& lengths)
{
    QStringList out;
    for (int n : lengths)
        out << QString(n, u'W');
    return out;
}

QStringList filesIn(const QTemporaryDir& dir)
{
    // Hidden and system files are listed too, so a temporary file left behind under a dot name
    // shows up. Sorting by name lets tests compare the list as a whole.
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// Most tests follow one pattern: write a results file into a temporary folder, queue the answers
// the dialogs will get, run ExportPicture on a scripted host, then look at the host, the dialog
// log and the folder. The dialog answers and log are shared by the whole run, so init resets them
// before each test.
class PictureExportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        MessageDialog::clearNextAnswers();
        MessageDialog::keepLog();
        MessageDialog::log().clear();
    }
    // An answer still waiting means a dialog the test expected was not shown. This catches it even
    // in tests that do not read the log.
    void cleanup() { QCOMPARE(MessageDialog::pendingAnswers(), 0); }

    void fontHeightFollowsDpi()
    {
        // 27, the height at 96 dpi, is the one the layout tests below pass in.
        QCOMPARE(PictureFontHeight(96), 27);
        QCOMPARE(PictureFontHeight(120), 33);
        QCOMPARE(PictureFontHeight(144), 40);
    }

    // The heights follow 27 * 1.2 = 32.4 pixels a line plus 20, fraction dropped: four lines give
    // 149.6, so 149. A line of up to 100 characters asks for 27 * 0.6 = 16.2 pixels a character, a
    // longer one for 27 * 0.55 = 14.85, and the canvas is at least 500 wide. So 30 characters need
    // 486 and get 500, while 31 need 502.2 and get 502.
    void canvasSize_data()
    {
        QTest::addColumn<QList<int>>("lengths");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("widthAtLine");
        QTest::addColumn<int>("progressMax");
        QTest::newRow("empty file") << QList<int>{} << 20 << 500 << QList<int>{} << 0;
        QTest::newRow("30 chars fits") << QList<int>{30} << 52 << 500 << QList<int>{500} << 1;
        QTest::newRow("31 chars widens") << QList<int>{31} << 52 << 502 << QList<int>{502} << 1;
        QTest::newRow("100 chars at 0.6") << QList<int>{100} << 52 << 1620 << QList<int>{1620} << 1;
        QTest::newRow("101 chars at 0.55")
            << QList<int>{101} << 52 << 1499 << QList<int>{1499} << 1;
        QTest::newRow("101 after 100 keeps width")
            << QList<int>{100, 101} << 84 << 1620 << QList<int>{1620, 1620} << 2;
        QTest::newRow("factor stays 0.55")
            << QList<int>{101, 5, 110} << 117 << 1633 << QList<int>{1499, 1499, 1633} << 3;
        QTest::newRow("width grows per line")
            << QList<int>{10, 40, 35, 60} << 149 << 972 << QList<int>{500, 648, 648, 972} << 4;
    }
    void canvasSize()
    {
        QFETCH(QList<int>, lengths);
        const TPictureLayout l = LayoutPicture(linesOfLength(lengths), 27);
        QFETCH(int, height);
        // trunc(27 * (N * 1.2) + 20) may come out one below the decimal result
        QVERIFY2(int(l.height) == height || int(l.height) == height - 1,
                 qPrintable(QString::number(l.height)));
        QTEST(int(l.width), "width");
        QFETCH(QList<int>, widthAtLine);
        // Entry i is the canvas width once line i has been taken in, so it never shrinks. For
        // lengths 10, 40, 35 and 60 the lines ask for 162, 648, 567 and 972, which gives 500, 648,
        // 648, 972.
        QCOMPARE(QList<int>(l.widthAtLine.begin(), l.widthAtLine.end()), widthAtLine);
        QTEST(l.progressMax, "progressMax");
    }

    void fiveLineCanvasAndTops()
    {
        const TPictureLayout l = LayoutPicture(linesOfLength({1, 2, 3, 4, 5}), 27);
        // Five lines make exactly 27 * 6 + 20 = 182, where a floating-point result a hair too
        // small is cut to 181.
        QVERIFY(l.height == 181 || l.height == 182);
        const QList<int> tops = {10, 42, 74, 107, 139};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(PictureLineTop(27, i), tops[i]);
    }

    void loadLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        // A final line break ends the last line and does not start an empty one, so "a\nb\n" is
        // two lines, the same as without the last break.
        QTest::newRow("empty") << QByteArray() << QStringList{};
        QTest::newRow("utf8 lf") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("no final break") << QByteArray("a\r\nb") << QStringList{"a", "b"};
        QTest::newRow("cr only and blank") << QByteArray("a\r\rb\r") << QStringList{"a", "", "b"};
        QTest::newRow("utf8 bom") << QByteArray("\xEF\xBB\xBF\xC3\xA9t\xC3\xA9\r\n")
                                  << QStringList{QStringLiteral("\u00E9t\u00E9")};
        // The length is given because the bytes contain zeros, at which a plain C string would
        // end: 2 bytes of mark and 6 units of 2 bytes make 14.
        QTest::newRow("utf16le bom") << QByteArray("\xFF\xFE"
                                                   "a\0\r\0\n\0\r\0\n\0b\0",
                                                   14)
                                     << QStringList{"a", "", "b"};
        QTest::newRow("utf16be bom") << QByteArray("\xFE\xFF\0x\0\n", 6) << QStringList{"x"};
    }
    void loadLines()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QFile f(dir.filePath("t.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closing flushes the bytes to disk before the file is read again by name.
        f.close();
        QStringList lines;
        QString error;
        QVERIFY(LoadTextLines(f.fileName(), lines, error));
        QTEST(lines, "lines");
    }

    // The picture is drawn in bands of rows as it is encoded; it must be byte for byte the
    // picture of drawing every line at once on one canvas (the plain way, done here). Lines of
    // varied lengths (so varied clip widths) and descenders cross many band edges, at two
    // scales; the widest line holds its glyphs at the right edge.
    void bandsMakeThePictureOfOneCanvas()
    {
        // The two scales give font heights of 27 and 40, so the band edges cut through the lines
        // at different places.
        for (const int dpi : {96, 144})
        {
            QTemporaryDir dir;
            ScriptedHost host;
            host.dpi = dpi;
            host.path = dir.filePath("tall.txt");
            QStringList lines;
            // The run of W goes from 0 to 36 characters and starts over, so short lines follow
            // long ones and are clipped at a width set by an earlier line.
            for (int i = 0; i < 150; ++i)
                lines << QStringLiteral("  |    |- gjpqy_%1 %2").arg(i).arg(QString(i % 37, u'W'));
            writeResults(host.path, lines);
            MessageDialog::setNextAnswer(MessageDialog::Yes);
            ExportPicture(host);
            // One step for each line shows that the export ran to its end before the files are
            // compared.
            QCOMPARE(host.steps, 150);

            const TPictureLayout layout = LayoutPicture(lines, PictureFontHeight(dpi));
            QImage canvas(int(layout.width), int(layout.height), QImage::Format_Grayscale8);
            canvas.fill(255);
            {
                // The painter has a block of its own so that it has finished with the canvas
                // before the canvas is encoded.
                QPainter painter(&canvas);
                QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
                font.setStyleHint(QFont::SansSerif);
                font.setPixelSize(layout.fontHeight);
                painter.setFont(font);
                painter.setPen(Qt::black);
                // In opaque mode the background of each line's text is filled with white. Where
                // the boxes of neighbouring lines overlap, the later line covers the earlier one,
                // so both the mode and the top-to-bottom order affect the bytes.
                painter.setBackgroundMode(Qt::OpaqueMode);
                painter.setBackground(Qt::white);
                const int ascent = painter.fontMetrics().ascent();
                for (int i = 0; i < lines.size(); ++i)
                {
                    // Clips at the width known when this line was reached, not at the final canvas
                    // width. A line whose glyphs run wider than its estimate is cut there even if
                    // a later line widens the canvas.
                    painter.setClipRect(0, 0, layout.widthAtLine[size_t(i)], canvas.height());
                    // drawText takes the baseline and PictureLineTop gives the top of the line, so
                    // the ascent is added.
                    painter.drawText(10, PictureLineTop(layout.fontHeight, i) + ascent, lines[i]);
                }
            }
            const QString whole = dir.filePath("whole.jpg");
            // The files are compared byte for byte, so this must be encoded with the same setting
            // the export uses.
            QVERIFY(WriteJpegFile(canvas, whole, 90).ok);
            QFile a(host.path + ".jpg"), b(whole);
            QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            QVERIFY2(a.readAll() == b.readAll(), qPrintable(QStringLiteral("at %1 dpi").arg(dpi)));
        }
    }

    void exportWritesBaselineJpegOfTheText()
    {
        QTemporaryDir dir;
        ScriptedHost host;
        host.path = dir.filePath("music list.txt");
        const QStringList lines = {"Header line", "", "|-- a.mp3", "|-- b.mp3", "Trailer"};
        writeResults(host.path, lines);
        host.stop = true; // a stop left from an earlier run must not count
        MessageDialog::setNextAnswer(MessageDialog::Yes);
        ExportPicture(host);

        // The confirmation is the only dialog: a successful export ends without a message.
        QCOMPARE(MessageDialog::log().size(), size_t(1));
        QCOMPARE(MessageDialog::log()[0].text,
                 QStringLiteral("Do you want to export a picture of the results file?"));
        QCOMPARE(MessageDialog::log()[0].caption, QStringLiteral("Confirmation"));
        // The maximum is one more than the five steps, one for each line, that are counted below.
        QCOMPARE(host.progressMax, 6);
        QCOMPARE(host.steps, 5);
        QVERIFY(host.pumps >= 2); // at least once while drawing and once after
        QCOMPARE(host.statusSeen.first(), QStringLiteral("Exporting picture, please waiting..."));
        // One change into the exporting state and one out of it.
        QCOMPARE(host.buildingChanges, 2);
        QCOMPARE(host.hint, QStringLiteral("Exit program"));
        host.expectIdle();

        const JpegFacts jpg = ReadJpeg(host.path + ".jpg");
        QVERIFY(jpg.ok);
        // The longest line has 11 characters and asks for 178 pixels, so the minimum width of 500
        // applies.
        QCOMPARE(jpg.width, 500);
        QVERIFY(jpg.height == 181 || jpg.height == 182);
        // The picture is black on white, yet it is stored with three colour components and not as
        // a one-component gray file.
        QCOMPARE(jpg.components, 3);
        QCOMPARE(jpg.colorSpace, JCS_YCbCr);
        QVERIFY(!jpg.progressive);
        // Black text in line 0's band from x = 10; white above it, left of it, and at the bottom.
        int darkest = 255;
        for (int y = 10; y < 40; ++y)
            for (int x = 10; x < 200; ++x)
                darkest = std::min(darkest, jpg.gray(x, y));
        // The limits of 80 and 240 leave room for smoothed glyph edges and JPEG loss, which keep
        // text from being pure 0 and paper from being pure 255.
        QVERIFY2(darkest < 80, qPrintable(QString::number(darkest)));
        for (int x = 0; x < 500; x += 7)
            QVERIFY(jpg.gray(x, 2) > 240);
        // Text starts at x = 10, so column 3 must be white all the way down, which covers the
        // bottom margin as well.
        for (int y = 0; y < jpg.height; y += 5)
            QVERIFY(jpg.gray(3, y) > 240);
        // Nothing but the source and the picture may remain, so a leftover temporary file fails
        // here.
        QCOMPARE(filesIn(dir), QStringList({"music list.txt", "music list.txt.jpg"}));
    }

    void numberedNames()
    {
        QTemporaryDir dir;
        ScriptedHost host;
        host.path = dir.filePath("music.txt");
        writeResults(host.path, {"x"});
        // With the plain name and (1) both taken, the export has to go on to (2).
        for (const char* taken : {"music.txt.jpg", "music.txt(1).jpg"})
        {
            QFile f(dir.filePath(taken));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep");
        }
        MessageDialog::setNextAnswer(MessageDialog::Yes);
        ExportPicture(host);
        QVERIFY(ReadJpeg(dir.filePath("music.txt(2).jpg")).ok);
        QFile kept(dir.filePath("music.txt(1).jpg"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The old content shows that the taken name was passed over and not written to.
        QCOMPARE(kept.readAll(), QByteArray("keep"));
        // Number 0 means no number at all. Other numbers go between the full name, .txt included,
        // and the .jpg.
        QCOMPARE(PictureFileName("/a/b.txt", 0), QStringLiteral("/a/b.txt.jpg"));
        QCOMPARE(PictureFileName("/a/b.txt", 12), QStringLiteral("/a/b.txt(12).jpg"));
    }

    void stopWritesNothingAndNextExportClearsIt()
    {
        QTemporaryDir dir;
        ScriptedHost host;
        host.path = dir.filePath("r.txt");
        writeResults(host.path, QStringList(50, QStringLiteral("line")));
        host.onMessages = [](ScriptedHost& h) { h.stop = true; }; // Stop pressed and confirmed
        MessageDialog::setNextAnswer(MessageDialog::Yes);
        ExportPicture(host);
        QCOMPARE(MessageDialog::log().size(), size_t(1)); // no message after a stop
        // The hook sets the flag the first time messages are processed, so drawing must end before
        // all 50 lines are done.
        QVERIFY(host.steps < 50);
        QVERIFY(host.stop); // stays set until the next long operation starts
        host.expectIdle();
        QCOMPARE(filesIn(dir), QStringList{"r.txt"});

        // Without this the hook would stop the second export as well. The stop flag itself is left
        // set on purpose: the picture below can only appear if the export clears it at its start.
        host.onMessages = nullptr;
        MessageDialog::setNextAnswer(MessageDialog::Yes);
        ExportPicture(host);
        QVERIFY(ReadJpeg(host.path + ".jpg").ok);
    }

    // Each of these ends before the exporting state: no state change, no picture.
    void refusals_data()
    {
        QTest::addColumn<QString>("fileName"); // "" = no file, "/" = a folder
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<quint64>("freeSpace");
        QTest::addColumn<QList<int>>("answers");   // MessageDialog::Answer values, in order
        QTest::addColumn<QStringList>("messages"); // caption: text
        QTest::addColumn<int>("focusCalls");
        const quint64 plenty = 1ull << 40;
        // 20,971,520 bytes. The rows below try this value and one byte less, which fixes the
        // comparison as "less than".
        const quint64 limit = 20ull * 1024 * 1024;
        const QString confirm =
            "Confirmation: Do you want to export a picture of the results file?";
        const QString lowSpace = "Low Space Confirmation: The available disk space to save the pic "
                                 "is less than 20MB, continue?";
        QTest::newRow("missing file")
            << "" << QStringList{} << plenty << QList<int>{MessageDialog::Ok}
            << QStringList{"Information: The original file does not exist!"} << 0;
        QTest::newRow("folder, not a file")
            << "/" << QStringList{} << plenty << QList<int>{MessageDialog::Ok}
            << QStringList{"Information: The original file does not exist!"} << 0;
        QTest::newRow("declined") << "r.txt" << QStringList{"a"} << plenty
                                  << QList<int>{MessageDialog::No} << QStringList{confirm} << 0;
        // The low-space question comes before the export confirmation, so declining it leaves one
        // message in the log. It is also the one refusal here that puts the focus on the results
        // path.
        QTest::newRow("low space declined")
            << "r.txt" << QStringList{"a"} << limit - 1 << QList<int>{MessageDialog::No}
            << QStringList{lowSpace} << 1;
        // Rows whose input is acceptable answer No to the confirmation. They end there without
        // drawing, and the lone confirmation in the log shows that no warning came before it.
        QTest::newRow("exactly 20 MB asks nothing")
            << "r.txt" << QStringList{"a"} << limit << QList<int>{MessageDialog::No}
            << QStringList{confirm} << 0;
        // The encoder's limits are known before drawing: 2,021 lines fit at H = 27, 2,022 do
        // not; 4,410 characters fit, 4,411 do not.
        QTest::newRow("2021 lines fit")
            << "r.txt" << QStringList(2021, QStringLiteral("a")) << plenty
            << QList<int>{MessageDialog::No} << QStringList{confirm} << 0;
        // 4,410 * 14.85 = 65,488 pixels, inside libjpeg's limit of 65,500 a side. One character
        // more makes 65,503.
        QTest::newRow("4410 characters fit")
            << "r.txt" << QStringList{QString(4410, u'a')} << plenty
            << QList<int>{MessageDialog::No} << QStringList{confirm} << 0;
        // 2,022 * 32.4 + 20 = 65,532 pixels, too high, where 2,021 lines come to exactly 65,500.
        // The user is told in place of being asked to confirm.
        QTest::newRow("too many lines") << "r.txt" << QStringList(2022, QStringLiteral("a"))
                                        << plenty << QList<int>{MessageDialog::Ok}
                                        << QStringList{"Information: The results file has too many "
                                                       "lines to export as one picture!"}
                                        << 0;
        QTest::newRow("too long a line")
            << "r.txt" << QStringList{QString(4411, u'a')} << plenty
            << QList<int>{MessageDialog::Ok}
            << QStringList{"Information: The results file has too long a line to export as one "
                           "picture!"}
            << 0;
    }
    void refusals()
    {
        QFETCH(QString, fileName);
        QFETCH(QStringList, lines);
        QFETCH(QList<int>, answers);
        QTemporaryDir dir;
        ScriptedHost host;
        QFETCH(quint64, freeSpace);
        host.freeSpace = freeSpace;
        // An empty name points at a file that is never created, and "/" at the temporary folder
        // itself.
        host.path =
            fileName == "/" ? dir.path() : dir.filePath(fileName.isEmpty() ? "none.txt" : fileName);
        if (!fileName.isEmpty() && fileName != "/")
            writeResults(host.path, lines);
        // Set beforehand so that the check at the end means something: an export that got as far
        // as the exporting state would have cleared it.
        host.stop = true;
        for (int a : answers)
            MessageDialog::setNextAnswer(MessageDialog::Answer(a));
        ExportPicture(host);

        QStringList shown;
        for (const auto& m : MessageDialog::log())
            shown << m.caption + ": " + m.text;
        // Captions, texts and their order are compared together, so an extra or missing dialog
        // fails too.
        QTEST(shown, "messages");
        QTEST(host.focusCalls, "focusCalls");
        QCOMPARE(host.buildingChanges, 0);
        QVERIFY(host.statusSeen.isEmpty());
        QVERIFY(host.stop); // untouched
        QVERIFY(!QFile::exists(host.path + ".jpg"));
    }

    void nothingWhileBuilding()
    {
        QTemporaryDir dir;
        ScriptedHost host;
        host.path = dir.filePath("r.txt");
        writeResults(host.path, {"a"});
        host.busy = true;
        // No free space would normally bring up the low-space question, so an empty log shows that
        // the running build is checked first.
        host.freeSpace = 0;
        ExportPicture(host);
        QVERIFY(MessageDialog::log().empty());
        QCOMPARE(host.buildingChanges, 0);
        QCOMPARE(host.focusCalls, 0);
    }

    void platformErrorReturnsToIdle()
    {
        // The picture's name is one byte over the file-name limit, so saving it fails.
        QTemporaryDir dir;
        ScriptedHost host;
        // 252 characters are still a valid name for the results file, and adding .jpg makes 256.
        host.path = dir.filePath(QString(252, u'r'));
        writeResults(host.path, {"a", "b"});
        MessageDialog::setNextAnswer(MessageDialog::Yes);
        // The second answer closes the error message that follows the failed save.
        MessageDialog::setNextAnswer(MessageDialog::Ok);
        ExportPicture(host);
        QCOMPARE(MessageDialog::log().size(), size_t(2));
        QCOMPARE(MessageDialog::log()[1].icon, MessageDialog::Critical);
        // The wording comes from the platform and differs between systems, so it is only required
        // not to be empty.
        QVERIFY(!MessageDialog::log()[1].text.isEmpty());
        // A failure while saving must undo the busy state, cursor, stop button and status just as
        // a success does.
        host.expectIdle();
        QCOMPARE(host.hint, QStringLiteral("Exit program"));
        QCOMPARE(filesIn(dir), QStringList{QString(252, u'r')}); // no temporary file left
    }

    void writerNeverReplacesAndCancelLeavesNothing()
    {
        QTemporaryDir dir;
        QImage img(40, 30, QImage::Format_Grayscale8);
        img.fill(255);
        const QString taken = dir.filePath("taken.jpg");
        {
            // The inner block closes the file, so "old" is on disk before the writer meets it.
            QFile f(taken);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        const JpegResult r1 = WriteJpegFile(img, taken, 90);
        // A taken name is reported through a flag of its own, apart from cancelling and from other
        // errors.
        QVERIFY(!r1.ok && r1.exists);
        QFile f(taken);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));

        // A callback that returns false asks the writer to give up.
        const JpegResult r2 = WriteJpegFile(img, dir.filePath("new.jpg"), 90, [] { return false; });
        QVERIFY(!r2.ok && r2.cancelled);

        // One pixel over the limit in width and a height of 1, so the width alone is the cause of
        // the refusal.
        QImage wide(kJpegMaxSide + 1, 1, QImage::Format_Grayscale8);
        const JpegResult r3 = WriteJpegFile(wide, dir.filePath("wide.jpg"), 90);
        QVERIFY(!r3.ok && !r3.error.isEmpty());
        // Checked before the successful write below, so the list covers all three failures:
        // neither new.jpg nor wide.jpg may exist, not even in part.
        QCOMPARE(filesIn(dir), QStringList{"taken.jpg"});

        // The same image goes through under a free name without a callback, so the refusals above
        // were not due to the image.
        QVERIFY(WriteJpegFile(img, dir.filePath("ok.jpg"), 90).ok);
        const JpegFacts facts = ReadJpeg(dir.filePath("ok.jpg"));
        QCOMPARE(facts.width, 40);
        QCOMPARE(facts.height, 30);
        QVERIFY(!facts.progressive);
    }
};

// Fonts and text drawing need a GUI application object, which this main creates before the tests
// run.
QTEST_MAIN(PictureExportTest)
#include "PictureExportTest.moc"
