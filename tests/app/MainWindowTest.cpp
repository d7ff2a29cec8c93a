// The main window driven through its real controls: builds, refusals and their focus, the
// stop question during a walk, the close rules, start-up loading and the command line, the
// history Delete key, the shortcuts and the layout's texts.
#include "app/OrnivoApp.h"
#include "app/Unit1.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Shell.h"
#include "settings/Unit5.h"
#include "views/Unit2.h"
#include "views/Unit3.h"
#include "views/Unit4.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace ornivo;

namespace
{

// The first lines of a store file; writeStore puts the value lines behind them. A file without
// this head counts as unreadable and is moved aside, as unreadableStoreIsNamedToTheUser shows.
const char* kHead =
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Velmorant\\Ornivo]\n";

// Creates the file or empties an existing one, then writes the data, one byte when none is given.
// Its folder must exist: a failed open is silent and shows up in a later check of the test.
void touch(const QString& path, const QByteArray& data = "x")
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

// Reads a written list as UTF-16, little endian: the two bytes of the mark, then two bytes for
// each unit, so a file of 10 bytes gives 4. The bytes are used as they lie, which needs a
// little-endian machine. A missing file gives an empty string and a missing mark its own text, so
// a failed comparison tells them apart.
QString readUtf16(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (!bytes.startsWith("\xFF\xFE"))
        return QStringLiteral("<no mark>");
    return QString(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
}

// The texts of the logged message boxes in the order they were shown, so one comparison checks
// wording, number and order together.
QStringList shownTexts()
{
    QStringList texts;
    for (const auto& s : MessageDialog::log())
        texts << s.text;
    return texts;
}

} // namespace

// Each test function, and each row of its data, runs between init() and cleanup() with a temporary
// folder, store and application of its own. Message boxes and pickers take their answers from
// queues filled beforehand, and calls to the shell are recorded for comparison. Some tests leave
// the queue empty and drive the real box from a timer instead.
class MainWindowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_tmp;
    // Declared after m_tmp and therefore destroyed before it, so the store's folder outlives the
    // application.
    std::unique_ptr<TOrnivoApp> m_app;
    std::unique_ptr<QTimer> m_guard;
    // Set by the guard timer when it had to close a message box; cleanup() then fails the test.
    bool m_unanswered = false;

    // Must be called before the action, since the boxes take their answers while it runs. A
    // missing answer is caught by the guard timer, one too many by the count in cleanup().
    static void answer(int count, MessageDialog::Answer a = MessageDialog::Ok)
    {
        for (int i = 0; i < count; ++i)
            MessageDialog::setNextAnswer(a);
    }

    // Without an argument this is the temporary folder with its closing slash, the form in which
    // save paths and opened folders are compared.
    QString tmp(const QString& rel = {}) const { return m_tmp->path() + u'/' + rel; }
    QString storePath() const { return tmp(QStringLiteral("config/Velmorant/Ornivo.reg")); }
    // Called before start(), which gives the application this file. The body holds value lines
    // alone, each ended by a line feed.
    void writeStore(const QString& body)
    {
        QDir().mkpath(tmp(QStringLiteral("config/Velmorant")));
        touch(storePath(), QByteArray(kHead) + body.toUtf8());
    }
    // A store that does not exist reads as an empty string, not as an error.
    QString storeText() const
    {
        QFile f(storePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // With load set, the handler of the start-up timer is called directly, so settings and
    // command-line folder are in place on return. Without it the window is as constructed, until
    // the event loop runs or the test calls the handler itself. A second call would replace the
    // application and end the reference returned before.
    TForm1& start(const QStringList& args = {}, bool load = true)
    {
        m_app = std::make_unique<TOrnivoApp>(args, storePath());
        if (load)
            m_app->Form1().Timer1Timer();
        return m_app->Form1();
    }
    // Keys and focus need an active window, so the tests of either go through here after start().
    TForm1& shown()
    {
        TForm1& w = m_app->Form1();
        w.show();
        w.activateWindow();
        // QVERIFY contains a plain return, which does not compile in a function that returns a
        // reference; the lambda gives it a void function to leave. A failure is recorded, but the
        // caller goes on.
        [&] { QVERIFY(QTest::qWaitForWindowActive(&w)); }();
        return w;
    }
    // A tree: five folders of ten files each.
    QString makeTree()
    {
        const QString t = tmp(QStringLiteral("tree"));
        for (int d = 0; d < 5; ++d)
        {
            QDir().mkpath(t + QStringLiteral("/d%1").arg(d));
            for (int f = 0; f < 10; ++f)
                touch(t + QStringLiteral("/d%1/f%2.txt").arg(d).arg(f));
        }
        // Without a closing slash; the tests that need one add it.
        return t;
    }

    // A picture of a five-line listing is as high as five lines of H pixels each should make it.
    void pictureAtThisScreen(int h)
    {
        TForm1& w = start();
        const QString results = tmp(QStringLiteral("five.txt"));
        touch(results, "1\n2\n3\n4\n5\n");
        w.ComboBox4->setEditText(results);
        // One box comes up on the way to the picture and is answered with Yes.
        answer(1, MessageDialog::Yes);
        w.SpeedButton4Click();
        // A missing or unreadable picture gives the size -1 by -1 and fails the check below.
        const QSize size = QImageReader(results + QStringLiteral(".jpg")).size();
        // For H = 27 this is 27 * 6 + 20 = 182 pixels, for 33 it is 218 and for 40 it is 260. One
        // pixel less is accepted too, which leaves room for rounding.
        const int height = int(h * (5 * 1.2) + 20); // a line pitch of 1.2 H, margins of 10
        QVERIFY2(size.height() == height || size.height() == height - 1,
                 qPrintable(QStringLiteral("picture %1 px high, expected %2 for H = %3")
                                .arg(size.height())
                                .arg(height)
                                .arg(h)));
    }

private Q_SLOTS:
    void init()
    {
        // A box nobody answered would wait for a click for ever: close it and fail instead.
        m_unanswered = false;
        m_guard = std::make_unique<QTimer>();
        connect(m_guard.get(), &QTimer::timeout, this,
                [this]
                {
                    // Closes message boxes and nothing else. Other modal windows, such as a file
                    // dialog or About, have to be ended by the test that opens them.
                    if (QWidget* modal = QApplication::activeModalWidget();
                        modal && modal->inherits("QMessageBox"))
                    {
                        m_unanswered = true;
                        modal->close();
                    }
                });
        // The timer repeats, so when several boxes follow one another unanswered, each is closed
        // at a later tick.
        m_guard->start(1000);
        m_tmp = std::make_unique<QTemporaryDir>();
        // The queues, the log and the shell record are static and outlive a test. Emptying them
        // here keeps a test that failed half-way from disturbing the next one.
        MessageDialog::clearNextAnswers();
        MessageDialog::keepLog();
        MessageDialog::log().clear();
        FileDialog::clearNextFileNames();
        Shell::setRecording(true);
        Shell::recorded().clear();
    }
    void cleanup()
    {
        m_guard.reset();
        // Fails a test whose box the guard had to close, even when its own checks passed.
        QVERIFY(!m_unanswered);
        QCOMPARE(MessageDialog::pendingAnswers(), 0); // every queued answer was asked for
        m_app.reset();
        MessageDialog::clearNextAnswers();
    }

    void layoutHasTheControlsTexts()
    {
        // The load is left out, so the checks see the window's built-in defaults and not values
        // from a store.
        TForm1& w = start({}, false);
        QCOMPARE(w.windowTitle(), QStringLiteral("Ornivo"));
        QCOMPARE(w.minimumSize(), w.maximumSize()); // not resizable
        struct Check
        {
            QCheckBox* box;
            const char* caption;
            const char* hint;
            bool on;
        };
        // Captions and hints are compared letter by letter, in the spelling the window shows. The
        // last column is the state before a store is loaded.
        const Check checks[] = {
            {w.CheckBox8, "Include subfolders", "Include all subfolders", true},
            {w.CheckBox14, "Only folder names", "Only extract subfolders name", false},
            {w.CheckBox13, "Append", "Append results to the existing file", false},
            {w.CheckBox9, "Open", "Open file when finished", true},
            {w.CheckBox2, "Image files", "bmp;jpg;jpeg;gif;tif;tiff;png;psd", false},
            {w.CheckBox1, "Vedio files", "mp3;wma;wav;avi;mpg;mpeg;asf;wmv;rm;rmvb", false},
            {w.CheckBox3, "Document files", "txt;doc;pdf;xls;ppt;pps;htm;html;mht", false},
            {w.CheckBox5, "Program files", "exe;rar;zip;iso;chm", false},
            {w.CheckBox10, "Exclude a folder if no (wanted)file", "", false},
            {w.CheckBox15, "Exclude system file", "", true},
            {w.CheckBox16, "Exclude hidden file", "", true},
            {w.CheckBox17, "Exclude readonly file", "", false},
        };
        for (const Check& c : checks)
        {
            QCOMPARE(c.box->text(), QLatin1String(c.caption));
            QCOMPARE(c.box->toolTip(), QLatin1String(c.hint));
            QCOMPARE(c.box->isChecked(), c.on);
        }
        const std::pair<QWidget*, const char*> hints[] = {
            {w.BitBtn1, "Select a folder"},
            {w.BitBtn2, "Select a file"},
            {w.SpeedButton7, "Use the Default Save Path"},
            {w.SpeedButton6, "Use the Last Save Path"},
            {w.SpeedButton8, "Open the results file"},
            {w.SpeedButton3, "Open the folder of the results"},
            {w.SpeedButton4, "Export as pic to the same folder"},
            {w.SpeedButton1, "Build File List Now"},
            {w.SpeedButton5, "Settings"},
            {w.SpeedButton2, "Exit program"},
            {w.Edit4, "Use ';' to separate)"}};
        for (const auto& [widget, hint] : hints)
            QCOMPARE(widget->toolTip(), QLatin1String(hint));
        QCOMPARE(w.ComboBox1->currentIndex(), 2);
        // Off at first; startUpLoadsSettingsThenTakesTheCommandLineFolder shows it enabled once
        // CheckBox7 is ticked by the stored "Filedate".
        QVERIFY(!w.ComboBox1->isEnabled());
        QCOMPARE(w.ComboBox2->currentText(), QStringLiteral("[folder]"));
        QVERIFY(w.ProgressBar1->isHidden());
        QCOMPARE(w.ProgressBar1->maximum(), 5000);
        QVERIFY(w.Label1->font().bold() && w.GroupBox1->font().bold()
                && w.SpeedButton1->font().bold());
        QVERIFY(!w.CheckBox2->font().bold());
        // Qt gives an editable combo box a completer by default, which could turn a typed path
        // into one from the history. The null pointer proves that it was taken away.
        QVERIFY(w.ComboBox3->isEditable() && w.ComboBox3->completer() == nullptr);
        // Looks the box up by its object name, so the name is checked and not just the member.
        QCOMPARE(w.findChild<QCheckBox*>(QStringLiteral("CheckBox18")), w.CheckBox18);
    }

    // A store that cannot be read is moved aside; the window says where it went, once.
    void unreadableStoreIsNamedToTheUser()
    {
        QDir().mkpath(tmp(QStringLiteral("config/Velmorant")));
        // The text lacks the lines of kHead, so the load finds no header.
        touch(storePath(), "not a settings file\n");
        // For the notice, which is shown while start() runs.
        answer(1);
        start();
        // The ending after ".bad-" is not fixed, so the file is found by pattern. It must be the
        // single one.
        const QStringList aside = QDir(tmp(QStringLiteral("config/Velmorant")))
                                      .entryList({QStringLiteral("Ornivo.reg.bad-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(MessageDialog::log().size(), size_t(1));
        QCOMPARE(MessageDialog::log().front().icon, MessageDialog::Information);
        // Built from the name found on the disk, so the message has to name the file that is
        // really there.
        QCOMPARE(MessageDialog::log().front().text,
                 QStringLiteral("The settings file %1 could not be read (no header line). It was "
                                "moved to %2, and the settings start anew.")
                     .arg(storePath(), tmp(QStringLiteral("config/Velmorant/")) + aside.first()));
    }

    // Saving while another running instance holds the store: the window goes on serving its
    // timers while it waits (no gap of 100 ms), and saves once the other lets go.
    void waitForTheStoreKeepsTheWindowServed()
    {
        // The application starts before the lock is taken, because its load opens the store as
        // well and would have to wait.
        TForm1& w = start();
        // The lock file beside the store is what another instance would hold. Taking it here makes
        // the save in FormClose wait.
        QLockFile other(storePath() + QStringLiteral(".lock"));
        QVERIFY(other.tryLock(0));
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        int pings = 0;
        QTimer ping;
        connect(&ping, &QTimer::timeout,
                [&]
                {
                    // Keeps the widest gap between two ticks: with ticks at 25, 50 and 130 ms it
                    // would be 80. A wait that blocked the event loop would show as one long gap.
                    longest = std::max(longest, clock.elapsed() - last);
                    last = clock.elapsed();
                    // The tenth tick, after about 250 ms, releases the lock from inside the wait
                    // and so lets the save go on.
                    if (++pings == 10)
                        other.unlock();
                });
        ping.start(25);
        clock.start();
        QVERIFY(w.FormClose());
        // Fewer than ten would mean that FormClose returned without waiting for the lock; more,
        // that it went on waiting after the release.
        QCOMPARE(pings, 10);
        QVERIFY2(longest < 100, qPrintable(QStringLiteral("a gap of %1 ms").arg(longest)));
        QVERIFY(MessageDialog::log().empty());
    }

    void buildFromTheWindowWritesOpensAndRecords()
    {
        TForm1& w = start();
        const QString tree = makeTree();
        // The folder "out" does not exist yet, and the build makes it. Two missing levels are
        // refused, as the row "deep missing folder" of the refusals shows.
        const QString out = tmp(QStringLiteral("out/list.txt"));
        w.ComboBox3->setEditText(QStringLiteral("  ") + tree + QStringLiteral(" "));
        w.ComboBox4->setEditText(out);
        w.SpeedButton1->click();
        // On failure the texts of the boxes that came up are printed, which tells more than the
        // size of the log.
        QVERIFY2(MessageDialog::log().empty(), qPrintable(shownTexts().join(u'|')));
        const QString text = readUtf16(out);
        QVERIFY(text.startsWith(QLatin1String("Below contents were made by Ornivo at ")));
        QVERIFY(text.endsWith(QLatin1String("\r\n\r\n______  END  ______\r\n")));
        QVERIFY(text.contains(QLatin1String("f9.txt")));
        // "Open" is ticked by default, so the finished list goes to the shell without a further
        // click.
        QCOMPARE(Shell::recorded(), QStringList{QStringLiteral("open:") + out});
        QCOMPARE(w.ComboBox3->itemText(0), tree); // trimmed, then into the history
        QCOMPARE(w.ComboBox4->itemText(0), out);
        QCOMPARE(m_app->Context().Run.LastSavePath, tmp(QStringLiteral("out/")));
        QVERIFY(w.ProgressBar1->isHidden());
        QVERIFY2(w.Label10->text().isEmpty(),
                 qPrintable(w.Label10->text())); // status emptied at the end
        QCOMPARE(w.SpeedButton2->text(), QStringLiteral("Exit"));
        // The collected lines are released once the file is written.
        QCOMPARE(m_app->Context().Run.ResultLines.Count(), 0);
    }

    void emptyResultsPathShowsTheViewer()
    {
        TForm1& w = start();
        w.ComboBox3->setEditText(makeTree());
        w.ComboBox4->setEditText(QString());
        // Two questions come up one after the other, and each needs its Yes for the build to go
        // on.
        MessageDialog::setNextAnswer(MessageDialog::Yes);
        MessageDialog::setNextAnswer(MessageDialog::Yes);
        w.SpeedButton1Click();
        QCOMPARE(
            shownTexts(),
            (QStringList{
                QStringLiteral("You do not specify a file to save results, continue?"),
                QStringLiteral("You do not specify the filename for saving results, continue?")}));
        TForm4* viewer = m_app->Context().Form4;
        QVERIFY(viewer->isVisible());
        // The viewer's text ends with the closing line itself, without the line end that the
        // written file has after it.
        QVERIFY(viewer->RichEdit1->toPlainText().endsWith(QLatin1String("______  END  ______")));
        // A build without a results file leaves no trace in the results history or in the last
        // save path.
        QCOMPARE(w.ComboBox4->count(), 0);
        QVERIFY(m_app->Context().Run.LastSavePath.isEmpty());
        viewer->hide();
    }

    void refusalsPutTheFocusIntoTheirBox_data()
    {
        // The paths are names below the temporary folder, which the test completes with tmp().
        // Rows are made before init() runs for them, so the folder is not there yet to be named
        // here.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("results");
        QTest::addColumn<int>("reply"); // the refusal's answer: OK for a refusal, No for a question
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("focusTarget");
        QTest::newRow("void target")
            << ""
            << "out.txt" << int(MessageDialog::Ok) << "The target folder is void!" << true;
        QTest::newRow("missing target")
            << "missing"
            << "out.txt" << int(MessageDialog::Ok) << "The target folder does not exist!" << true;
        // Both "a" and "a/b" are missing. A single missing folder would be created, so the row
        // needs two levels.
        QTest::newRow("deep missing folder")
            << "tree"
            << "a/b/list.txt" << int(MessageDialog::Ok) << "The file path is invalid!" << false;
        QTest::newRow("no results")
            << "tree"
            << "" << int(MessageDialog::No)
            << "You do not specify a file to save results, continue?" << false;
        QTest::newRow("not text") << "tree"
                                  << "out.log" << int(MessageDialog::No)
                                  << "The file for saving results isn't a TEXT file, continue?"
                                  << false;
        QTest::newRow("existing") << "tree"
                                  << "old.txt" << int(MessageDialog::No)
                                  << "The file to save results is existing, REPLACE it?" << false;
    }
    void refusalsPutTheFocusIntoTheirBox()
    {
        QFETCH(QString, target);
        QFETCH(QString, results);
        QFETCH(int, reply);
        QFETCH(QString, message);
        QFETCH(bool, focusTarget);
        TForm1& w = start();
        makeTree();
        // Lies there in each row, though just the row "existing" names it.
        touch(tmp(QStringLiteral("old.txt")), "\xFF\xFEo\0");
        shown();
        // An empty name must stay empty: tmp() would turn it into the temporary folder, which
        // exists.
        w.ComboBox3->setEditText(target.isEmpty() ? QString() : tmp(target));
        w.ComboBox4->setEditText(
            results.isEmpty() || results == QLatin1String("list.txt") ? results : tmp(results));
        // The focus starts in the other box, so only a move by the refusal puts it right.
        QWidget* other = focusTarget ? static_cast<QWidget*>(w.ComboBox4) : w.ComboBox3;
        other->setFocus();
        QCOMPARE(QApplication::focusWidget(), other);
        // The column holds a plain int, so the reply is turned back into an Answer here.
        answer(1, MessageDialog::Answer(reply));
        w.SpeedButton1Click();
        // Compared as a whole list, so a second box after the refusal would fail the row as well.
        QCOMPARE(shownTexts(), QStringList{message});
        QCOMPARE(QApplication::focusWidget(), focusTarget ? w.ComboBox3 : w.ComboBox4);
        // A refused build leaves the window as it was: no entry in the target history and no
        // progress bar.
        QVERIFY(w.ComboBox3->count() == 0 && w.ProgressBar1->isHidden());
        // Yes must not be the preset button here, so that a hasty Return does not replace the old
        // list.
        if (message.contains(QLatin1String("REPLACE")))
            QVERIFY(!MessageDialog::log().front().defaultYes);
    }

    void stopQuestionDuringTheWalkWritesAStoppedList_data()
    {
        QTest::addColumn<bool>("viaCloseBox");
        QTest::newRow("Stop button") << false;
        QTest::newRow("close box") << true; // a close request while building only asks to stop
    }
    void stopQuestionDuringTheWalkWritesAStoppedList()
    {
        QFETCH(bool, viaCloseBox);
        TForm1& w = start();
        bool refused = false;
        const QString out = tmp(QStringLiteral("stopped.txt"));
        w.ComboBox3->setEditText(makeTree());
        w.ComboBox4->setEditText(out);
        bool sawBuilding = false;
        // The answer to the stop question, queued before the build because the call below does not
        // return until the build has ended.
        MessageDialog::setNextAnswer(MessageDialog::Yes);
        // Queued before the build starts, the zero timer has to wait until the walk serves events.
        // By then the window must already show that it is busy.
        QTimer::singleShot(0, &w, [&] { // runs inside the walk's first message pump
            sawBuilding =
                !w.ProgressBar1->isHidden() && w.SpeedButton2->text() == QLatin1String("Stop");
            w.SpeedButton1Click(); // ignored while building
            if (viaCloseBox)
                refused = !w.close();
            else
                w.SpeedButton2->click();
        });
        w.SpeedButton1Click();
        QVERIFY(sawBuilding);
        // In the row "Stop button" refused keeps its false, so one comparison serves both rows.
        QCOMPARE(refused, viaCloseBox);
        // One box in all: the second click on Build asked nothing, and neither did the end of the
        // stopped build.
        QCOMPARE(MessageDialog::log().size(), size_t(1));
        QCOMPARE(MessageDialog::log().front().text, QStringLiteral("Do you want to stop?"));
        QCOMPARE(MessageDialog::log().front().caption, QStringLiteral("Stop Confirmation"));
        const QString text = readUtf16(out);
        QVERIFY2(text.endsWith(QLatin1String("\r\n\r\n______  STOPPED by User  ______\r\n")),
                 qPrintable(text.right(80)));
        // makeTree lays out 50 files, so a full list would hold at least 50 names with ".txt".
        QVERIFY(text.count(QLatin1String(".txt")) < 50); // partial
        QCOMPARE(w.SpeedButton2->text(), QStringLiteral("Exit"));
    }

    void closingWithTheViewerOpenClosesTheViewerFirst()
    {
        TForm1& w = start();
        // An entry in the history leaves a visible trace in the store once the window saves.
        w.ComboBox3->addItem(QStringLiteral("/kept"));
        shown();
        TForm4* viewer = m_app->Context().Form4;
        viewer->SetLines({QStringLiteral("a")});
        viewer->show();
        QSignalSpy closed(&w, &TForm1::Closed);
        // The first request is used up by the viewer: it disappears, the main window stays, and
        // nothing is saved yet.
        QVERIFY(!w.close());
        QVERIFY(!viewer->isVisible());
        QVERIFY(w.isVisible());
        QVERIFY(!storeText().contains(QLatin1String("Folder0")));
        // With the viewer gone the second request goes through and saves the history. The spy has
        // watched both requests, so the count of one also shows that the first sent no signal.
        QVERIFY(w.close());
        QCOMPARE(closed.count(), 1);
        QVERIFY(storeText().contains(QLatin1String("\"Folder0\"=\"/kept\"")));
    }

    // Exit clicked while the start-up load lets messages run: the window closes once the load
    // is done, saving what it loaded, with no "in use" report.
    void exitDuringTheStartUpLoadClosesAfterIt()
    {
        writeStore(QStringLiteral("\"Folder0\"=\"/old\"\n\"Filesize\"=dword:00000001\n"));
        TForm1& w = start({}, false);
        shown();
        QSignalSpy closed(&w, &TForm1::Closed);
        bool clicked = false;
        // Queued before the handler is called, so the click arrives when the load lets messages
        // run, after the histories and before the other values.
        QTimer::singleShot(0, &w,
                           [&]
                           {
                               clicked = true;
                               w.SpeedButton2->click();
                           });
        w.Timer1Timer();
        QVERIFY(clicked);
        QVERIFY(MessageDialog::log().empty());
        QCOMPARE(closed.count(), 1);
        QVERIFY(!w.isVisible());
        // "Filesize" is read after that pause, so the tick shows that the load went on past the
        // click.
        QVERIFY(w.CheckBox4->isChecked());
        // Saving in the middle of the load would have written the controls half-filled and lost
        // stored values.
        QVERIFY(storeText().contains(QLatin1String("\"Folder0\"=\"/old\"")));
        QVERIFY(storeText().contains(QLatin1String("\"Filesize\"=dword:00000001")));
    }

    void failedSaveAtCloseIsShownOnceAndTheNextCloseEnds()
    {
        touch(tmp(QStringLiteral("config"))); // the store's folder cannot be made
        TForm1& w = start();
        shown();
        // Queued after start(), whose load fails as well but shows nothing. The box comes from the
        // close.
        answer(1);
        QVERIFY(!w.close());
        QCOMPARE(MessageDialog::log().size(), size_t(1));
        QCOMPARE(MessageDialog::log().front().icon, MessageDialog::Critical);
        QVERIFY(w.isVisible());
        // A store that can never be written must not trap the user: the next request ends.
        QSignalSpy closed(&w, &TForm1::Closed);
        // No answer is queued for this request, so a second error box would be closed by the guard
        // and fail the test.
        QVERIFY(w.close());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(MessageDialog::log().size(), size_t(1)); // the error was shown once
    }

    void openHandsTheOpenerAnAbsolutePath()
    {
        TForm1& w = start();
        const QString tree = makeTree();
        QDir().mkpath(tmp(QStringLiteral("out")));
        const QString before = QDir::currentPath();
        QDir::setCurrent(tmp());
        w.ComboBox3->setEditText(tree);
        w.ComboBox4->setEditText(QStringLiteral("out/list.txt"));
        w.SpeedButton1Click();
        w.SpeedButton8Click();
        // The working folder belongs to the whole process. It is put back before the checks,
        // because a failed check leaves the function at once and the tests after it would run in
        // the wrong folder.
        QDir::setCurrent(before);
        QVERIFY2(MessageDialog::log().empty(), qPrintable(shownTexts().join(u'|')));
        const QString open = QStringLiteral("open:") + tmp(QStringLiteral("out/list.txt"));
        // Opened twice: by the build, since "Open" is ticked, and by SpeedButton8Click. Both must
        // have turned the relative text into the full path.
        QCOMPARE(Shell::recorded(), (QStringList{open, open}));
    }

    void startUpLoadsSettingsThenTakesTheCommandLineFolder()
    {
        const QString tree = makeTree();
        writeStore(QStringLiteral(
            "\"Folder0\"=\"/old\"\n\"Filedate\"=dword:00000001\n\"Filedatetype\"=dword:00000007\n"
            "\"Inputtype\"=\" txt \"\n"));
        // Not loaded here: the next check needs the window before the load, and QTRY_COMPARE then
        // runs the event loop until the timer has ticked.
        TForm1& w = start({tree + u'/'}, false);
        QCOMPARE(w.ComboBox3->count(), 0); // nothing before the timer's tick
        QTRY_COMPARE(w.ComboBox3->currentText(), tree + u'/');
        // The target keeps its closing slash as given, while the results path is formed without
        // it: .../tree/ gives .../tree.txt.
        QCOMPARE(w.ComboBox4->currentText(), tree + QStringLiteral(".txt"));
        // The command-line folder fills the text without taking the first place in the history.
        QCOMPARE(w.ComboBox3->itemText(0), QStringLiteral("/old"));
        QVERIFY(w.CheckBox7->isChecked() && w.ComboBox1->isEnabled());
        // The stored 7 selects no entry, so the box stands at -1. Saving writes that number, which
        // as an unsigned 32-bit value reads ffffffff.
        QCOMPARE(w.ComboBox1->currentIndex(), -1);
        // The blanks around the text survive loading and saving, because the types are kept as
        // typed.
        QCOMPARE(w.Edit3->text(), QStringLiteral(" txt "));
        QVERIFY(MessageDialog::log().empty());
        QVERIFY(w.FormClose());
        QVERIFY(storeText().contains(QLatin1String("\"Filedatetype\"=dword:ffffffff")));
        QVERIFY(storeText().contains(QLatin1String("\"Inputtype\"=\" txt \"")));
    }

    // "ornivo tree" started in the folder above it: the folder as an absolute path, so the
    // results path derived from it does not depend on where the program was started.
    void startUpTakesARelativeFolderFromTheWorkingFolder()
    {
        const QString tree = makeTree();
        QDir().mkpath(tmp(QStringLiteral("other")));
        const QString before = QDir::currentPath();
        QDir::setCurrent(tmp(QStringLiteral("other")));
        // start() loads before it returns, so "../tree/" is resolved while "other" is still the
        // working folder. The comparison afterwards runs in the old one and would show a path left
        // relative.
        TForm1& w = start({QStringLiteral("../tree/")});
        QDir::setCurrent(before);
        QCOMPARE(w.ComboBox3->currentText(), tree + u'/');
        QCOMPARE(w.ComboBox4->currentText(), tree + QStringLiteral(".txt"));
    }

    // The Nemo folder-menu action hands the folder over as a file: URI.
    void startUpTakesAFileUriAsItsFolder()
    {
        const QString tree = makeTree();
        // A blank, a percent sign and a letter outside ASCII. Encoding turns "%41" into "%2541",
        // so decoding once gives the name back; decoding twice would make it an "A".
        const QString folder = tree + QStringLiteral("/a b %41 \u00e9");
        QVERIFY(QDir().mkpath(folder));
        TForm1& w = start({QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)});
        QCOMPARE(w.ComboBox3->currentText(), folder);
    }

    void startUpIgnoresBadArgumentsAndSkipsThemAfterAFailedLoad_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("argument");
        QTest::newRow("file argument") << ""
                                       << "tree/d0/f0.txt";
        QTest::newRow("missing folder") << ""
                                        << "nowhere";
        // "Case" is text where a number is expected, so the load stops there. The argument is a
        // good folder and is passed over for that reason alone.
        QTest::newRow("Case as text")
            << "\"Wholeword\"=dword:00000001\n\"Case\"=\"1\"\n\"Filesize\"=dword:00000001\n"
            << "tree";
    }
    void startUpIgnoresBadArgumentsAndSkipsThemAfterAFailedLoad()
    {
        QFETCH(QString, store);
        QFETCH(QString, argument);
        makeTree();
        // Stands before the values of the row. The histories load ahead of the options, so "/old"
        // is shown even when an option fails.
        writeStore(QStringLiteral("\"Folder0\"=\"/old\"\n") + store);
        TForm1& w = start({tmp(argument)});
        QCOMPARE(w.ComboBox3->currentText(), QStringLiteral("/old"));
        QVERIFY(w.ComboBox4->currentText().isEmpty());
        QVERIFY(!w.CheckBox4->isChecked()); // "Filesize" after the failing value is not loaded
        // "Wholeword" is stored in the last row alone, ahead of the failing value. CheckBox11
        // ticked there shows that what was read before the error is kept.
        QCOMPARE(w.CheckBox11->isChecked(), !store.isEmpty());
        QVERIFY(MessageDialog::log().empty());
    }

    void wrongKindInAHistoryKeepsWhatWasReadUnselected()
    {
        makeTree();
        // Folder1 holds a number where text is expected. readHistory fails after "/a", and "File0"
        // is then not read.
        writeStore(QStringLiteral(
            "\"Folder0\"=\"/a\"\n\"Folder1\"=dword:00000001\n\"File0\"=\"/r.txt\"\n"));
        TForm1& w = start({tmp(QStringLiteral("tree"))});
        QCOMPARE(w.ComboBox3->count(), 1);
        QCOMPARE(w.ComboBox3->itemText(0), QStringLiteral("/a"));
        // The selection is made in the step that follows two good lists, and a failed list skips
        // that step.
        QCOMPARE(w.ComboBox3->currentIndex(), -1);
        QVERIFY(w.ComboBox3->currentText().isEmpty()); // no selection, no command-line folder
        QCOMPARE(w.ComboBox4->count(), 0);             // the results history comes after
        QVERIFY(MessageDialog::log().empty());
    }

    // At start the keys go to the target folder box: typing a path needs no click first.
    void startsWithTheFocusInTheTargetBox()
    {
        start();
        TForm1& w = shown();
        // An editable combo box may pass the focus on to its line edit, so either of the two
        // counts.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(focus == w.ComboBox3 || focus == w.ComboBox3->lineEdit(),
                 focus ? focus->objectName().toLatin1().constData() : "no focus");
        // Typed into the focused widget without a click or setFocus(), just as a user would begin.
        QTest::keyClicks(focus, QStringLiteral("/tmp"));
        QCOMPARE(w.ComboBox3->currentText(), QStringLiteral("/tmp"));
    }

    void deleteKeyRemovesTheSelectedHistoryEntry()
    {
        writeStore(
            QStringLiteral("\"Folder0\"=\"/a\"\n\"Folder1\"=\"/b\"\n\"File0\"=\"/r.txt\"\n"));
        TForm1& w = start();
        shown();
        w.ComboBox3->setFocus();
        // Puts the cursor before the slash, so that Delete, which also edits the text, turns "/a"
        // into "a".
        QTest::keyClick(w.ComboBox3, Qt::Key_Home);
        QTest::keyClick(w.ComboBox3, Qt::Key_Delete);
        QCOMPARE(w.ComboBox3->count(), 1);
        QCOMPARE(w.ComboBox3->itemText(0), QStringLiteral("/b"));
        QCOMPARE(w.ComboBox3->currentText(), QStringLiteral("a")); // the key still edits the text
        QTest::keyClick(w.ComboBox3, Qt::Key_Delete);              // no entry selected now
        QCOMPARE(w.ComboBox3->count(), 1);
        // Saving the shortened list moves "/b" up to Folder0 and deletes the Folder1 left over
        // from the longer one.
        QVERIFY(w.FormClose());
        QVERIFY(storeText().contains(QLatin1String("\"Folder0\"=\"/b\"")));
        QVERIFY(!storeText().contains(QLatin1String("Folder1")));
    }

    void historyPickOfAMissingFolderIsRefused()
    {
        writeStore(QStringLiteral("\"Folder0\"=\"/no/such/folder\"\n"));
        TForm1& w = start();
        // A path of its own, so that a results path derived from the refused folder would be
        // noticed.
        w.ComboBox4->setEditText(QStringLiteral("/x/keep.txt"));
        answer(1);
        // Stands for a pick from the list; the entry loaded at the start is the selected one.
        w.ComboBox3Select();
        QCOMPARE(shownTexts(), QStringList{QStringLiteral("The target folder does not exist!")});
        QCOMPARE(w.ComboBox3->currentText(), QStringLiteral("/no/such/folder"));
        QCOMPARE(w.ComboBox4->currentText(), QStringLiteral("/x/keep.txt"));
    }

    // A target typed by hand that equals a history entry is no pick from the list: Return or
    // leaving the field must not derive the results path nor check the folder. A choice from
    // the list does both.
    void typedTargetIsNoHistoryPick_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Tab") << int(Qt::Key_Tab);
    }
    void typedTargetIsNoHistoryPick()
    {
        QFETCH(int, key);
        const QString tree = makeTree();
        // The first entry, selected by the load, does not exist, so a check made on it would bring
        // up a box. The typed folder is the second entry and does exist.
        writeStore(
            QStringLiteral("\"Folder0\"=\"/no/such/folder\"\n\"Folder1\"=\"%1\"\n").arg(tree));
        TForm1& w = start();
        shown();
        w.ComboBox4->setEditText(QStringLiteral("/x/typed.txt"));
        w.ComboBox3->setFocus();
        // Typing then replaces the loaded text instead of adding to it.
        w.ComboBox3->lineEdit()->selectAll();
        QTest::keyClicks(w.ComboBox3, tree);
        QTest::keyClick(w.ComboBox3, Qt::Key(key));
        // An empty log shows that no folder was checked and refused; the results path below shows
        // that none was derived.
        QVERIFY2(MessageDialog::log().empty(), qPrintable(shownTexts().join(u'|')));
        QCOMPARE(w.ComboBox3->currentText(), tree);
        QCOMPARE(w.ComboBox4->currentText(), QStringLiteral("/x/typed.txt"));

        // From here on the same folder is chosen from the list. The focus is set again because Tab
        // has moved it away.
        w.ComboBox3->setFocus();
        w.ComboBox3->showPopup();
        QAbstractItemView* list = w.ComboBox3->view();
        QTRY_VERIFY(list->isVisible());
        // Row 1 is the tree; Return in the open list makes the choice that the typed text was not.
        list->setCurrentIndex(list->model()->index(1, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(w.ComboBox4->currentText(), tree + QStringLiteral(".txt"));
        QVERIFY(MessageDialog::log().empty());
    }

    void pickersSetTheBoxesAndDoNothingWhileBuilding()
    {
        TForm1& w = start();
        const QString tree = makeTree();
        // Queued for the next picker, which takes this name in place of a dialog.
        FileDialog::setNextFileName(tree);
        w.BitBtn1->click();
        QCOMPARE(w.ComboBox3->currentText(), tree);
        QCOMPARE(w.ComboBox4->currentText(), tree + QStringLiteral(".txt"));
        FileDialog::setNextFileName(QString()); // cancelled
        w.BitBtn2->click();
        QCOMPARE(w.ComboBox4->currentText(), tree + QStringLiteral(".txt"));
        // Sets the state of a running build without starting one.
        m_app->Context().Ui.setBuilding(true);
        FileDialog::setNextFileName(QStringLiteral("/elsewhere"));
        w.BitBtn1->click();
        QCOMPARE(w.ComboBox3->currentText(), tree);
        m_app->Context().Ui.setBuilding(false);
        // The ignored click opened no picker, so its name is still in the queue and has to go.
        FileDialog::clearNextFileNames();
    }

    // The results-file dialog accepts existing folders only; a name in a missing folder brings
    // the dialog back instead of a path that every later write would fail on.
    void resultsFileDialogRefusesAMissingFolder()
    {
        TForm1& w = start();
        const QString missing = tmp(QStringLiteral("no/such/list.txt"));
        const QString good = tmp(QStringLiteral("list.txt"));
        int round = 0;
        // BitBtn2Click does not return while the dialog is open, so a repeating timer works the
        // dialog from inside its event loop.
        QTimer driver;
        connect(&driver, &QTimer::timeout, this,
                [&]
                {
                    // Between the rounds the active modal widget may be something else or nothing;
                    // the cast then gives null and the tick passes.
                    auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                    if (!dlg || !dlg->isVisible())
                        return;
                    // The object name Qt gives the name field of its own dialog. Without that
                    // field the dialog is rejected, since the test could not end it otherwise.
                    auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    if (!name)
                        return dlg->reject();
                    // The first round enters the missing folder, a later one the good path. The
                    // comparison uses round before it is counted up, so a final value of 2 means
                    // that the dialog came back exactly once.
                    name->setText(round++ == 0 ? missing : good);
                    // accept() is protected in QFileDialog, so it is called by name through the
                    // meta-object.
                    QMetaObject::invokeMethod(dlg, "accept");
                });
        driver.start(50);
        answer(1); // the refusal's OK
        w.BitBtn2Click();
        driver.stop();
        QCOMPARE(round, 2);
        QCOMPARE(w.ComboBox4->currentText(), good);
        QCOMPARE(shownTexts(), QStringList{QStringLiteral("The folder %1 does not exist.")
                                               .arg(tmp(QStringLiteral("no/such")))});
    }

    void saveButtonsUseTheirPathsOrSay()
    {
        TForm1& w = start();
        w.ComboBox4->setEditText(QStringLiteral("/x/r.txt"));
        // On a fresh start neither save path is set, so both buttons answer with a box and leave
        // the results path alone.
        answer(2);
        w.SpeedButton6->click();
        w.SpeedButton7->click();
        QCOMPARE(
            shownTexts(),
            (QStringList{
                QStringLiteral("The Last Save Path is empty."),
                QStringLiteral(
                    "The Default Save Path has not been configued, click 'settings' to set.")}));
        QCOMPARE(w.ComboBox4->currentText(), QStringLiteral("/x/r.txt"));
        m_app->Context().Run.LastSavePath = tmp();
        w.SpeedButton6->click();
        QCOMPARE(w.ComboBox4->currentText(), tmp(QStringLiteral("r.txt")));
    }

    void shortcutsOpenOrSay()
    {
        TForm1& w = start();
        shown();
        const QString file = tmp(QStringLiteral("r.txt"));
        struct Step
        {
            QString box;
            QStringList shell;
            QStringList messages;
            bool appendStays;
        };
        // First an empty box, where the three commands refuse in turn. Then a file that does not
        // exist in a folder that does: the folder opens, while opening the file and Append are
        // refused.
        const Step steps[] = {
            {QString(),
             {},
             {"The folder does not exist!", "The file does not exist!",
              "You have not specified the file!"},
             false},
            {file,
             {"folder:" + tmp()},
             {"The file does not exist!", "The file does not exist!"},
             false},
        };
        for (const Step& s : steps)
        {
            MessageDialog::log().clear();
            Shell::recorded().clear();
            w.ComboBox4->setEditText(s.box);
            // As many answers as messages expected, so that a box too many or too few is noticed.
            answer(int(s.messages.size()));
            w.SpeedButton3->click();
            w.SpeedButton8->click();
            // The click ticks Append, and the refusal takes the tick away again, so the next step
            // starts with it off.
            w.CheckBox13->click();
            QCOMPARE(Shell::recorded(), s.shell);
            QCOMPARE(shownTexts(), s.messages);
            QCOMPARE(w.CheckBox13->isChecked(), s.appendStays);
            QCOMPARE(QApplication::focusWidget(), w.ComboBox4);
        }
        // The same commands with the file in place: Append keeps its tick and the box shows the
        // path without its blanks.
        touch(file);
        MessageDialog::log().clear();
        Shell::recorded().clear();
        w.ComboBox4->setEditText(QStringLiteral("  ") + file + QStringLiteral(" "));
        w.CheckBox13->click();
        QVERIFY(w.CheckBox13->isChecked());
        QCOMPARE(w.ComboBox4->currentText(), file);
        w.SpeedButton3->click();
        w.SpeedButton8->click();
        // Now that the file exists, the folder button selects it in its folder instead of just
        // opening the folder.
        QCOMPARE(Shell::recorded(), (QStringList{"select:" + file, "open:" + file}));
        QVERIFY(MessageDialog::log().empty());
    }

    // The picture's text height comes from the screen's real resolution. Qt's high-dpi scaling
    // shows a 120-dpi screen as 96 logical dpi at a device pixel ratio of 1.25, which
    // QT_SCALE_FACTOR reproduces. Each resolution runs in a process of its own: each row runs
    // itself again in a child with the factor set, and the child makes the picture.
    void pictureTextHeightFollowsTheScreensRealDpi_data()
    {
        // Kept as text, the form in which the factor goes into the environment and is compared in
        // the child.
        QTest::addColumn<QString>("factor");
        QTest::addColumn<int>("fontHeight");
        // The factor gives the resolution of the row: 96 * 1.25 = 120 and 96 * 1.5 = 144.
        QTest::newRow("96 dpi") << "1" << 27;
        QTest::newRow("120 dpi") << "1.25" << 33;
        QTest::newRow("144 dpi") << "1.5" << 40;
    }
    void pictureTextHeightFollowsTheScreensRealDpi()
    {
        QFETCH(QString, factor);
        QFETCH(int, fontHeight);
        // The branch for the child. Without it each child would start another one, without end.
        if (qEnvironmentVariableIsSet("ORNIVO_PICTURE_CHILD"))
        {
            // Makes sure that the child runs the row for the factor it was started with.
            QCOMPARE(qgetenv("QT_SCALE_FACTOR"), factor.toLatin1());
            pictureAtThisScreen(fontHeight);
            return;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Qt takes the factor over when the application object is created, so this process can no
        // longer change its own.
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), factor);
        env.insert(QStringLiteral("ORNIVO_PICTURE_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // The argument "function:tag" makes the test program run this one row.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("pictureTextHeightFollowsTheScreensRealDpi:")
                     + QString::fromLatin1(QTest::currentDataTag())});
        // False when the child has not ended after a minute, so a hanging child fails the row.
        QVERIFY(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput();
        // The child ran the row (not skipped or missed) and it passed.
        QVERIFY2(child.exitCode() == 0 && out.contains("PASS   : ") && !out.contains("SKIP"),
                 out.constData());
    }

    // A message box is at least as wide as its caption in a bold title font plus the title
    // bar's icon and buttons, so the window manager shows the caption whole.
    void messageBoxesAreWideEnoughForTheirCaption()
    {
        start({}, false);
        QFont title = QApplication::font();
        title.setBold(true);
        const int titleBarButtons = 96; // icon, minimise, maximise, close and their spacing
        for (const char* caption : {"Stop Confirmation", "Low Space Confirmation"})
        {
            // Stays 0 when no box comes up, and the check below then fails.
            int width = 0;
            // Queued first, because question() does not return until the box is closed. The timer
            // runs in the box's own event loop, measures it and ends it, so no queued answer is
            // needed.
            QTimer::singleShot(
                0, this,
                [&]
                {
                    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    {
                        width = box->width();
                        box->reject();
                    }
                });
            MessageDialog::question(QStringLiteral("Do you want to stop?"), QLatin1String(caption));
            // The caption's width in bold plus 96 pixels for the title bar's icon and buttons.
            // Both captions are tried with the same short question, so the text alone cannot be
            // counted on to make the box wide enough.
            const int needed =
                QFontMetrics(title).horizontalAdvance(QLatin1String(caption)) + titleBarButtons;
            QVERIFY2(width >= needed,
                     qPrintable(QStringLiteral("%1: %2 < %3").arg(caption).arg(width).arg(needed)));
        }
    }

    // The status line shows the folder being listed as it is named, markup and all: a label
    // left to guess would draw "<b>bold</b>" bold and load an <img> from the disk.
    void statusLineShowsFolderNamesAsText()
    {
        TForm1& w = start();
        const QString folder = QStringLiteral("/tmp/<b>bold</b>/<img src=\"/etc/x.png\">");
        QVERIFY(Qt::mightBeRichText(folder)); // what a label would take for markup
        w.Label10->setText(folder);
        // text() returns the source string whatever the format, so the comparison of the format is
        // the one that excludes markup.
        QCOMPARE(w.Label10->textFormat(), Qt::PlainText);
        QCOMPARE(w.Label10->text(), folder);
    }

    // A message quotes names from the disk as they are: markup in a name is shown, not obeyed.
    void messageBoxesShowNamesAsText()
    {
        start({}, false);
        const QString text =
            QStringLiteral("Cannot read file \"/tmp/<b>x</b><img src=\"/etc/x.png\">.txt\".");
        QString shown;
        // Begins with the value that would be wrong, so a box that did not appear fails the test.
        Qt::TextFormat format = Qt::AutoText;
        QTimer::singleShot(
            0, this,
            [&]
            {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                {
                    format = box->textFormat();
                    // The object name Qt gives the label with the message; without that label the
                    // text stays empty and the comparison fails.
                    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                    shown = label ? label->text() : QString();
                    box->accept();
                }
            });
        MessageDialog::error(text);
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(shown, text);
    }

    // Every window, frame included, is centred on the desktop or over the main window when it
    // is shown, the first time and again later. Offscreen a window has no frame; tests/app/
    // with-window-manager.sh runs this under a real window manager, where it has one.
    void windowsAreCentredWithTheirFrame()
    {
        TForm1& w = start();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect desktop = w.screen()->availableGeometry();
        // Waits up to three seconds, because a window manager may add the frame and move the
        // window after it is shown. One pixel either way is allowed, as the middle of an even
        // width lies between two pixels. The area is a function, so the main window's place is
        // read anew at each try.
        const auto centredOn = [](QWidget* window, const std::function<QRect()>& area)
        {
            return QTest::qWaitFor(
                [&]
                {
                    const QPoint off = window->frameGeometry().center() - area().center();
                    return window->isVisible() && std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
                },
                3000);
        };
        const auto overMain = [&] { return w.frameGeometry(); };
        QVERIFY(centredOn(&w, [&] { return desktop; }));
        TAppContext& ctx = m_app->Context();
        // The second round shows that a window is centred anew at a later showing, and does not
        // come back where it was left.
        for (int showing = 0; showing < 2; ++showing)
        {
            w.Button2Click(); // Help
            QVERIFY2(centredOn(ctx.Form3, overMain), "Help");
            // Moves Help off its place by 40 and 30 pixels; the check in the next round fails if
            // it returns there.
            ctx.Form3->move(ctx.Form3->pos() + QPoint(40, 30)); // moved by the user
            ctx.Form3->hide();
            ctx.Form2->show(); // About, as while building
            QVERIFY2(centredOn(ctx.Form2, [&] { return desktop; }), "About");
            ctx.Form2->hide();
            // Takes the modeless way used while building; the other one would stop here until the
            // window is closed.
            ctx.Form5->ShowSettings(true);
            QVERIFY2(centredOn(ctx.Form5, overMain), "Settings");
            ctx.Form5->hide();
        }
        ctx.Form4->show();
        QVERIFY2(centredOn(ctx.Form4, [&] { return desktop; }), "Results Viewer");
        ctx.Form4->hide();
    }

    void f1AndTheHelpButtonShowOneHelpWindow()
    {
        TForm1& w = start();
        shown();
        // Counts the visible help windows among the top-level ones, each adding 1. This finds a
        // second window even when the context still points to the first.
        const auto helpsShown = []
        {
            int n = 0;
            for (QWidget* top : QApplication::topLevelWidgets())
                n += dynamic_cast<TForm3*>(top) && top->isVisible();
            return n;
        };
        QCOMPARE(helpsShown(), 0);
        QTest::keyClick(&w, Qt::Key_F1);
        TForm3* help = m_app->Context().Form3;
        QVERIFY(help->isVisible());
        // Help must leave the main window usable, so that its button can be clicked below.
        QVERIFY(!help->isModal());
        // Asked for while it is open: the count must stay at one.
        w.Button2->click();
        QCOMPARE(helpsShown(), 1);
        QVERIFY(help->isVisible());
        // Closed and asked for again: the same window comes back.
        help->hide();
        w.Button2->click();
        QVERIFY(help->isVisible());
        QCOMPARE(helpsShown(), 1);
        help->hide();
    }

    void aboutIsModalWhenIdleAndModelessWhileBuilding()
    {
        TForm1& w = start();
        bool wasModal = false;
        // A modal About keeps click() from returning, so the timer notes it and closes it from
        // inside its event loop.
        QTimer::singleShot(0, &w,
                           [&]
                           {
                               QWidget* modal = QApplication::activeModalWidget();
                               // Stays false when no modal window was up, which fails the check
                               // after the click.
                               wasModal = modal != nullptr;
                               if (modal)
                                   modal->close();
                           });
        w.Button1->click();
        QVERIFY(wasModal);
        m_app->Context().Ui.setBuilding(true);
        // A modal window would hang the test here: the guard closes message boxes and nothing
        // else.
        w.Button1->click(); // returns at once
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        m_app->Context().Ui.setBuilding(false);
    }
    // The results box as typed ("~/...", relative, untrimmed) names one file for every command
    // that reads it: Build, both open shortcuts, Append and the histories all see the same
    // absolute path, and the box then shows it.
    void typedPathsMeanTheSameFileEverywhere_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("home") << "~/out/list.txt";
        QTest::newRow("relative") << "out/list.txt";
        // The blanks are trimmed and the dots resolved: "./out/../out/list.txt" is "out/list.txt".
        QTest::newRow("dots and blanks") << " ./out/../out/list.txt ";
    }
    void typedPathsMeanTheSameFileEverywhere()
    {
        QFETCH(QString, typed);
        TForm1& w = start();
        const QString tree = makeTree();
        QDir().mkpath(tmp(QStringLiteral("out")));
        const QString file = tmp(QStringLiteral("out/list.txt"));
        const QByteArray oldHome = qgetenv("HOME");
        // Makes "~" stand for the temporary folder, so the three spellings lead to one file.
        qputenv("HOME", m_tmp->path().toUtf8());
        const QString before = QDir::currentPath();
        QDir::setCurrent(tmp());
        // The target is relative too, and must reach the history as the full path of the tree.
        w.ComboBox3->setEditText(QStringLiteral("tree"));
        w.ComboBox4->setEditText(typed);
        w.SpeedButton1Click(); // Build
        const QString afterBuild = w.ComboBox4->currentText();
        const QStringList histories = m_app->Context().Ui.history(Field::TargetFolder)
                                      + m_app->Context().Ui.history(Field::ResultsFile);
        for (auto shortcut : {&TForm1::SpeedButton8Click, &TForm1::SpeedButton3Click})
        {
            // Put back before each command, because the one before it has replaced the typed text
            // with the full path.
            w.ComboBox4->setEditText(typed);
            (w.*shortcut)();
        }
        w.ComboBox4->setEditText(typed);
        w.CheckBox13->setChecked(true); // Append: the file is there, so no refusal
        // The working folder and HOME are restored ahead of the checks, since a failed check would
        // skip what follows.
        QDir::setCurrent(before);
        qputenv("HOME", oldHome);

        QVERIFY2(MessageDialog::log().empty(), qPrintable(shownTexts().join(u'|')));
        QVERIFY(QFile::exists(file));
        QCOMPARE(afterBuild, file);
        QCOMPARE(histories, (QStringList{tree, file}));
        const QString open = QStringLiteral("open:") + file; // Open is ticked: Build opens it too
        // In the order of the calls: opened by the build, opened by the first shortcut, selected
        // in its folder by the second.
        QCOMPARE(Shell::recorded(), (QStringList{open, open, QStringLiteral("select:") + file}));
        QVERIFY(w.CheckBox13->isChecked());
        QCOMPARE(w.ComboBox4->currentText(), file);
    }

    // The pickers open where the box points when that folder exists, else in the home folder.
    void pickersStartInTheBoxesFolderElseHome()
    {
        TForm1& w = start();
        const QString tree = makeTree();
        const QByteArray oldHome = qgetenv("HOME");
        const QString home = tmp(QStringLiteral("home"));
        QDir().mkpath(home + QStringLiteral("/lists"));
        qputenv("HOME", home.toUtf8());
        struct Case
        {
            QString target, results, folderPicker, filePicker;
        };
        // The first row has a results file that does not exist in a folder that does, and the
        // folder is what counts. In the second both folders are missing, and in the third the
        // boxes are empty; both lead to the home folder.
        const Case cases[] = {
            {tree, QStringLiteral("~/lists/a.txt"), tree, home + QStringLiteral("/lists/")},
            {tmp(QStringLiteral("gone")), tmp(QStringLiteral("gone/a.txt")), home, home},
            {QString(), QString(), home, home},
        };
        for (const Case& c : cases)
        {
            w.ComboBox3->setEditText(c.target);
            w.ComboBox4->setEditText(c.results);
            FileDialog::setNextFileName(QString()); // cancelled
            w.BitBtn1Click();
            // Read now, because the second picker replaces it.
            const QString folderStart = FileDialog::lastStartFolder();
            FileDialog::setNextFileName(QString());
            w.BitBtn2Click();
            QCOMPARE(folderStart, c.folderPicker);
            QCOMPARE(FileDialog::lastStartFolder(), c.filePicker);
        }
        qputenv("HOME", oldHome);
    }

    // The results picker keeps its captions, and its "All files" entry lists every name, those
    // without a dot too.
    void allFilesEntryListsEveryName()
    {
        touch(tmp(QStringLiteral("README")));
        touch(tmp(QStringLiteral("list.txt")));
        const auto dialog = FileDialog::makeSaveDialog(
            nullptr, QStringLiteral("Select or Create a file to save results"),
            QStringLiteral("Text file(*.txt);;All files(*.*)"), QStringLiteral("txt"), tmp());
        // A native dialog has no Qt widgets to search, so this has to be set before the lookups
        // below.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        // The object name Qt gives the list of file types.
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QStringList captions;
        for (int i = 0; i < types->count(); ++i)
            captions << types->itemText(i);
        QCOMPARE(captions, (QStringList{"Text file(*.txt)", "All files(*.*)"}));
        auto* model = dialog->findChild<QFileSystemModel*>();
        QVERIFY(model);
        // The model holds the patterns in force. The first entry must hide "README", or the check
        // after the switch would prove nothing.
        QVERIFY(!QDir::match(model->nameFilters(), QStringLiteral("README"))); // Text file
        types->setCurrentIndex(1);
        // Setting the index from code does not send activated, the signal of a user's choice, so
        // the test sends it itself.
        types->activated(1);
        // As a plain pattern "*.*" asks for a dot, which "README" lacks. The match shows that the
        // entry stands for every name.
        QVERIFY(QDir::match(model->nameFilters(), QStringLiteral("README")));
        QVERIFY(QDir::match(model->nameFilters(), QStringLiteral("list.txt")));
    }

    // Every control a screen reader can reach has a name, icon-only buttons by their hints, and
    // every window and message box shows the application's icon.
    void controlsAreNamedAndWindowsCarryTheAppIcon()
    {
        TForm1& w = start();
        TAppContext& ctx = m_app->Context();
        // Compared as 32-pixel images, because icon objects cannot be compared by what they show.
        const QImage appIcon = QApplication::windowIcon().pixmap(32).toImage();
        QVERIFY(!appIcon.isNull());
        const QList<QWidget*> windows = {&w, ctx.Form2, ctx.Form3, ctx.Form4, ctx.Form5};
        for (QWidget* window : windows)
        {
            QCOMPARE(window->windowIcon().pixmap(32).toImage(), appIcon);
            for (QWidget* c : window->findChildren<QWidget*>())
            {
                const bool control = qobject_cast<QAbstractButton*>(c)
                                     || qobject_cast<QComboBox*>(c) || qobject_cast<QLineEdit*>(c)
                                     || qobject_cast<QAbstractScrollArea*>(c)
                                     || qobject_cast<QProgressBar*>(c);
                // A progress bar takes no focus, yet a screen reader reads it out, so it needs a
                // name too.
                const bool reachable =
                    c->focusPolicy() != Qt::NoFocus || qobject_cast<QProgressBar*>(c);
                // The line edit inside a combo box is left out; the name is asked of the combo box
                // around it.
                const bool comboField =
                    qobject_cast<QLineEdit*>(c) && qobject_cast<QComboBox*>(c->parentWidget());
                // A widget whose window() differs belongs to a window nested in this one, such as
                // the list of a combo box.
                if (!control || !reachable || comboField || c->window() != window)
                    continue;
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
                QVERIFY(a);
                // The message names the window, the object and its class, which is enough to find
                // the control without a name.
                QVERIFY2(!a->text(QAccessible::Name).trimmed().isEmpty(),
                         qPrintable(window->windowTitle() + QStringLiteral(": ") + c->objectName()
                                    + QStringLiteral(" ")
                                    + QLatin1String(c->metaObject()->className())));
            }
        }
    }

    // A message box is centred on the desktop by its frame, like the windows, not where Qt
    // guesses (above the centre by a title bar under a window manager: run this one with
    // tests/app/with-window-manager.sh to see frames).
    void messageBoxesAreCentred()
    {
        start({}, false);
        // Far outside the tolerance, so the test fails when no box was there to measure.
        QPoint off(-1000, -1000);
        QTimer::singleShot(
            0, this,
            [&]
            {
                QWidget* m = QApplication::activeModalWidget();
                if (!m)
                    return;
                const auto offset = [&]
                { return m->frameGeometry().center() - m->screen()->availableGeometry().center(); };
                // Framing comes later under a window manager; wait for it.
                (void)QTest::qWaitFor([&] { return offset().manhattanLength() <= 2; }, 1500);
                // Taken whether the wait succeeded or ran out; the final check decides, with one
                // pixel allowed on each axis.
                off = offset();
                m->close();
            });
        MessageDialog::information(QStringLiteral("The file does not exist!"));
        QVERIFY2(std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1,
                 qPrintable(QStringLiteral("off by %1,%2").arg(off.x()).arg(off.y())));
    }
};

// The class with Q_OBJECT stands in a source file, so the code moc generates for it is included
// below, after the class.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
