// The Results Viewer driven as the user drives it: real files in a temporary folder, the save
// question and the file dialogs answered through their test hooks.
#include "platform/gui/Dialogs.h"
#include "views/Unit4.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ornivo;

namespace
{

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
int SaveQuestions()
{
    int n = 0;
    for (const auto& shown : MessageDialog::log())
        if (shown.text == QLatin1String("Do you want to save the text?"))
            ++n;
    return n;
}
// A results file as a build writes it: UTF-16 with its mark, lines ended by CR LF.
QByteArray ResultsFile(const QStringList& lines)
{
    const QString text =
        QChar(0xFEFF) + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    QByteArray bytes;
    for (QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes;
}
QStringList NumberedLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("|   |-- file number %1.txt").arg(i);
    return lines;
}
int Errors()
{
    int n = 0;
    for (const auto& shown : MessageDialog::log())
        if (shown.icon == MessageDialog::Critical)
            ++n;
    return n;
}

} // namespace

class ViewerWindowTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TForm4> viewer;
    std::unique_ptr<QTemporaryDir> dir;
    QStringList lastSavePaths;
    int abouts = 0;

    QString path(const char* name) const { return dir->filePath(QString::fromLatin1(name)); }
    QString text() const { return viewer->RichEdit1->toPlainText(); }
    // Shows results as a build does, then types into them: the text now has unsaved changes.
    void showEdited(const QString& typed = QStringLiteral("x"))
    {
        viewer->SetLines({QStringLiteral("line 1"), QStringLiteral("line 2")});
        viewer->show();
        viewer->RichEdit1->moveCursor(QTextCursor::End);
        QTest::keyClicks(viewer->RichEdit1, typed);
        QVERIFY(viewer->HasUnsavedChanges());
    }

private Q_SLOTS:
    void init()
    {
        MessageDialog::keepLog();
        MessageDialog::log().clear();
        MessageDialog::clearNextAnswers();
        FileDialog::clearNextFileNames();
        dir = std::make_unique<QTemporaryDir>();
        viewer = std::make_unique<TForm4>();
        lastSavePaths.clear();
        abouts = 0;
        viewer->OnLastSavePath = [this](const QString& f) { lastSavePaths << f; };
        viewer->OnAbout = [this] { ++abouts; };
    }
    void cleanup()
    {
        // Every queued answer must have been asked for; a leftover means a question went missing.
        QCOMPARE(MessageDialog::pendingAnswers(), 0);
        MessageDialog::clearNextAnswers();
        FileDialog::clearNextFileNames();
        viewer->ViewerTextChanged = false; // let the window go without a question
        viewer.reset();
    }

    void menuHoldsTheCommandsAndAboutPressesTheMainWindowsButton()
    {
        const auto menus = viewer->menuBar()->actions();
        QCOMPARE(menus.size(), 2);
        // The captions as shown; the "&" marks the mnemonic letter.
        QCOMPARE(QString(menus[0]->text()).remove(QLatin1Char('&')), QStringLiteral("File"));
        QStringList items;
        for (QAction* a : menus[0]->menu()->actions())
            items << a->text();
        QCOMPARE(items, QStringList({"New", "Open", "Save", "Exit"}));
        QCOMPARE(QString(menus[1]->text()).remove(QLatin1Char('&')), QStringLiteral("About"));
        menus[1]->trigger();
        QCOMPARE(abouts, 1);
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Results Viewer"));
        QCOMPARE(viewer->RichEdit1->lineWrapMode(), QPlainTextEdit::NoWrap);
    }

    void enterDoesNotBreakLinesCtrlEnterDoes()
    {
        viewer->SetLines({QStringLiteral("ab")});
        viewer->show();
        viewer->RichEdit1->moveCursor(QTextCursor::End);
        QTest::keyClick(viewer->RichEdit1, Qt::Key_Return);
        QTest::keyClick(viewer->RichEdit1, Qt::Key_Enter);
        QTest::keyClick(viewer->RichEdit1, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(text(), QStringLiteral("ab"));
        QTest::keyClick(viewer->RichEdit1, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClicks(viewer->RichEdit1, QStringLiteral("c"));
        QCOMPARE(text(), QStringLiteral("ab\nc"));
    }

    // Results from a build replace unsaved edits without a question and forget the file.
    void setLinesReplacesUnsavedTextAndFile()
    {
        WriteAll(path("old.txt"), "old");
        viewer->show();
        FileDialog::setNextFileName(path("old.txt"));
        viewer->Open1Click();
        QTest::keyClicks(viewer->RichEdit1, QStringLiteral("edit"));
        viewer->SetLines({QStringLiteral("r1"), QString(), QStringLiteral("r3")});
        QCOMPARE(text(), QStringLiteral("r1\n\nr3"));
        QVERIFY(viewer->ViewerFileName.isEmpty());
        QVERIFY(!viewer->HasUnsavedChanges());
        QVERIFY(viewer->close());
        QCOMPARE(SaveQuestions(), 0);
        QCOMPARE(ReadAll(path("old.txt")), QByteArray("old"));
    }

    void saveThroughTheDialog_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "notes"
                                      << "notes.txt";
        QTest::newRow("upper-case .TXT") << "Report.TXT"
                                         << "Report.TXT";
        QTest::newRow("other extension") << "list.log"
                                         << "list.log.txt";
    }
    // The first Save asks for a name and reports the folder; the next one writes the same file
    // without a dialog and leaves the last save path alone.
    void saveThroughTheDialog()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        showEdited(QStringLiteral(" Ä"));
        FileDialog::setNextFileName(dir->filePath(chosen));
        viewer->Save1Click();
        QCOMPARE(viewer->ViewerFileName, dir->filePath(written));
        QCOMPARE(ReadAll(dir->filePath(written)), QStringLiteral("line 1\nline 2 Ä\n").toUtf8());
        QVERIFY(!viewer->ViewerTextChanged);
        QCOMPARE(lastSavePaths, QStringList{dir->path() + "/"});

        QTest::keyClicks(viewer->RichEdit1, QStringLiteral("!"));
        FileDialog::setNextFileName(path("no-such-folder/x")); // would be taken only by a dialog
        viewer->Save1Click();
        QCOMPARE(ReadAll(dir->filePath(written)), QStringLiteral("line 1\nline 2 Ä!\n").toUtf8());
        QCOMPARE(lastSavePaths.size(), 1);
        QCOMPARE(Errors(), 0);
    }

    void cancelledSaveDialogChangesNothing()
    {
        showEdited();
        FileDialog::setNextFileName(QString());
        viewer->Save1Click();
        QVERIFY(viewer->ViewerFileName.isEmpty());
        QVERIFY(viewer->HasUnsavedChanges());
        QVERIFY(lastSavePaths.isEmpty());
        QVERIFY(QDir(dir->path()).isEmpty());
    }

    void replacingTheAppendedNameAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("No keeps the file") << int(MessageDialog::No) << QByteArray("old");
        QTest::newRow("Yes replaces it")
            << int(MessageDialog::Yes) << QByteArray("line 1\nline 2x\n");
    }
    void replacingTheAppendedNameAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(QByteArray, content);
        WriteAll(path("list.log.txt"), "old");
        showEdited();
        FileDialog::setNextFileName(path("list.log"));
        MessageDialog::setNextAnswer(MessageDialog::Answer(answer));
        viewer->Save1Click();
        QCOMPARE(MessageDialog::log().size(), size_t(1));
        QCOMPARE(MessageDialog::log()[0].caption, QStringLiteral("Replace Confirmation"));
        QVERIFY(MessageDialog::log()[0].text.contains(path("list.log.txt")));
        QCOMPARE(ReadAll(path("list.log.txt")), content);
        const bool saved = answer == MessageDialog::Yes;
        QCOMPARE(viewer->ViewerTextChanged, !saved);
        QCOMPARE(viewer->ViewerFileName, saved ? path("list.log.txt") : QString());
        QCOMPARE(lastSavePaths.size(), saved ? 1 : 0);
    }

    // The chosen name was already confirmed by the dialog: no second question.
    void replacingTheChosenNameAsksNothingMore()
    {
        WriteAll(path("a.txt"), "old");
        showEdited();
        FileDialog::setNextFileName(path("a.txt"));
        viewer->Save1Click();
        QVERIFY(MessageDialog::log().empty());
        QCOMPARE(ReadAll(path("a.txt")), QByteArray("line 1\nline 2x\n"));
    }

    void saveQuestion_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("saveAs"); // queued for the save dialog; "-" queues nothing
        QTest::addColumn<bool>("goesOn");
        QTest::addColumn<bool>("saved");
        const int yes = MessageDialog::Yes, no = MessageDialog::No, cancel = MessageDialog::Cancel;
        for (const char* cmd : {"New", "Open", "Close"})
        {
            const QString c = QString::fromLatin1(cmd);
            QTest::addRow("%s Yes saves", cmd) << c << yes << "kept.txt" << true << true;
            QTest::addRow("%s Yes, dialog cancelled", cmd) << c << yes << "" << false << false;
            QTest::addRow("%s Yes, save failed", cmd)
                << c << yes << "missing/kept.txt" << false << false;
            QTest::addRow("%s No", cmd) << c << no << "-" << true << false;
            QTest::addRow("%s Cancel", cmd) << c << cancel << "-" << false << false;
        }
    }
    void saveQuestion()
    {
        QFETCH(QString, command);
        QFETCH(int, answer);
        QFETCH(QString, saveAs);
        QFETCH(bool, goesOn);
        QFETCH(bool, saved);
        WriteAll(path("other.txt"), "other file");
        showEdited();
        MessageDialog::setNextAnswer(MessageDialog::Answer(answer));
        if (saveAs.startsWith(QLatin1String("missing")))
            MessageDialog::setNextAnswer(MessageDialog::Ok);
        if (saveAs != QLatin1String("-"))
            FileDialog::setNextFileName(saveAs.isEmpty() ? saveAs : dir->filePath(saveAs));
        if (command == QLatin1String("Open"))
            FileDialog::setNextFileName(path("other.txt"));

        if (command == QLatin1String("New"))
            viewer->New1Click();
        if (command == QLatin1String("Open"))
            viewer->Open1Click();
        if (command == QLatin1String("Close"))
            viewer->Exit1Click();

        QCOMPARE(SaveQuestions(), 1);
        QCOMPARE(QFile::exists(path("kept.txt")), saved);
        QCOMPARE(Errors(), saveAs.startsWith(QLatin1String("missing")) ? 1 : 0);
        if (!goesOn)
        {
            QCOMPARE(text(), QStringLiteral("line 1\nline 2x"));
            QVERIFY(viewer->isVisible());
            QVERIFY(viewer->ViewerTextChanged);
            QVERIFY(viewer->ViewerFileName.isEmpty());
            return;
        }
        if (command == QLatin1String("New"))
        {
            QCOMPARE(text(), QString());
            QVERIFY(viewer->ViewerFileName.isEmpty());
            QVERIFY(!viewer->ViewerTextChanged);
        }
        else if (command == QLatin1String("Open"))
        {
            QCOMPARE(text(), QStringLiteral("other file"));
            QCOMPARE(viewer->ViewerFileName, path("other.txt"));
        }
        else
        {
            QVERIFY(!viewer->isVisible());
            QCOMPARE(text(), QString());
            viewer->show();
            QVERIFY(viewer->ViewerFileName.isEmpty());
        }
    }

    void closeWithoutUnsavedChangesAsksNothing()
    {
        viewer->SetLines({QStringLiteral("results")});
        viewer->show();
        QVERIFY(viewer->close());
        QCOMPARE(SaveQuestions(), 0);
        QVERIFY(!viewer->isVisible());
    }

    // Yes with a known file writes it without a dialog; after that one keystroke asks again.
    void closeSavesToTheKnownFileAndAsksAgainAfterAnEdit()
    {
        showEdited();
        FileDialog::setNextFileName(path("known.txt"));
        viewer->Save1Click();
        QVERIFY(viewer->close());
        QCOMPARE(SaveQuestions(), 0);

        viewer->show();
        FileDialog::setNextFileName(path("known.txt"));
        viewer->Open1Click();
        QTest::keyClicks(viewer->RichEdit1, QStringLiteral("y"));
        MessageDialog::setNextAnswer(MessageDialog::Yes);
        QVERIFY(viewer->close());
        QCOMPARE(SaveQuestions(), 1);
        QCOMPARE(ReadAll(path("known.txt")), QByteArray("yline 1\nline 2x\n"));
    }

    // Undo is an edit too: once edited, the text stays modified, so an undo after a save (the
    // file and the text now differ) still asks before the text is thrown away.
    void undoAfterSaveStillAsks()
    {
        showEdited();
        FileDialog::setNextFileName(path("known.txt"));
        viewer->Save1Click();
        QTest::keyClick(viewer->RichEdit1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text(), QStringLiteral("line 1\nline 2"));
        QVERIFY(viewer->HasUnsavedChanges());
        MessageDialog::setNextAnswer(MessageDialog::Yes);
        QVERIFY(viewer->close());
        QCOMPARE(SaveQuestions(), 1);
        QCOMPARE(ReadAll(path("known.txt")), QByteArray("line 1\nline 2\n"));
    }

    void failedSaveToTheKnownFileKeepsTheViewerOpen()
    {
        showEdited();
        FileDialog::setNextFileName(path("known.txt"));
        viewer->Save1Click();
        QTest::keyClicks(viewer->RichEdit1, QStringLiteral("z"));
        QVERIFY(QFile::remove(path("known.txt")));
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("known.txt"))); // now a folder is in the way
        MessageDialog::setNextAnswer(MessageDialog::Yes);
        MessageDialog::setNextAnswer(MessageDialog::Ok); // the error report
        QVERIFY(!viewer->close());
        QCOMPARE(Errors(), 1);
        QVERIFY(viewer->isVisible());
        QCOMPARE(text(), QStringLiteral("line 1\nline 2xz"));
        QVERIFY(viewer->HasUnsavedChanges());
    }

    void openReadsTheResultsFileByItsMark()
    {
        const QString lines = QStringLiteral("Ornivo\r\n\r\n[C:\\x]\r\n|-- ä\u4E2D.txt\r\n");
        QByteArray bytes("\xFF\xFE");
        for (QChar c : lines)
            bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        WriteAll(path("results.txt"), bytes);
        viewer->show();
        FileDialog::setNextFileName(path("results.txt"));
        viewer->Open1Click();
        QCOMPARE(viewer->RichEdit1->blockCount(), 4);
        QCOMPARE(text(), QStringLiteral("Ornivo\n\n[C:\\x]\n|-- ä\u4E2D.txt"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // A file is read while the window goes on with its timers: a results file given through a
    // pipe whose writer is one of the window's own timers. Read on the window's thread, the
    // pipe could only be fed by the fallback writer, seconds later.
    void openServesTheWindowWhileTheFileIsRead()
    {
        const QString pipe = path("slow.txt");
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        const auto feed = [&pipe](const char* text)
        {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                return false; // no reader yet, or it has been fed already
            const bool whole = ::write(fd, text, std::strlen(text)) == ssize_t(std::strlen(text));
            ::close(fd);
            return whole;
        };
        std::atomic<bool> fed = false;
        QTimer byTheWindow;
        connect(&byTheWindow, &QTimer::timeout, [&] { fed = fed || feed("from the window\n"); });
        byTheWindow.start(50);
        std::thread fallback(
            [&]
            {
                for (int i = 0; i < 300 && !fed; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                while (!fed)
                    fed = feed("from the fallback\n");
            });
        viewer->show();
        FileDialog::setNextFileName(pipe);
        viewer->Open1Click();
        fed = true;
        fallback.join();
        QCOMPARE(text(), QStringLiteral("from the window"));
    }

    // Open then Save writes the text back unchanged, no-break spaces included.
    void openThenSaveKeepsTheText()
    {
        const QByteArray bytes = QStringLiteral("a\u00A0b\n\tc  \n").toUtf8();
        WriteAll(path("keep.txt"), bytes);
        viewer->show();
        FileDialog::setNextFileName(path("keep.txt"));
        viewer->Open1Click();
        viewer->Save1Click();
        QCOMPARE(ReadAll(path("keep.txt")), bytes);
    }

    // A file that cannot be read leaves file name, text and its state as before, so a later
    // Save cannot write over the file that failed to load.
    void failedOpenRestoresTheState()
    {
        WriteAll(path("mine.txt"), "mine");
        viewer->show();
        FileDialog::setNextFileName(path("mine.txt"));
        viewer->Open1Click();
        QTest::keyClicks(viewer->RichEdit1, QStringLiteral("+"));
        MessageDialog::setNextAnswer(MessageDialog::No);
        MessageDialog::setNextAnswer(MessageDialog::Ok); // the error report
        FileDialog::setNextFileName(path("absent.txt"));
        viewer->Open1Click();
        QCOMPARE(Errors(), 1);
        QCOMPARE(viewer->ViewerFileName, path("mine.txt"));
        QCOMPARE(text(), QStringLiteral("+mine"));
        QVERIFY(viewer->RichEdit1->document()->isModified());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(!QFile::exists(path("absent.txt")));
    }

    void cancelledOpenDialogChangesNothing()
    {
        viewer->SetLines({QStringLiteral("keep")});
        viewer->show();
        FileDialog::setNextFileName(QString());
        viewer->Open1Click();
        QCOMPARE(text(), QStringLiteral("keep"));
        QVERIFY(MessageDialog::log().empty());
    }
    // Keys that are not text do not edit: Alt with a menu's letter opens that menu (or runs
    // About), Alt with any other letter types nothing, Tab leaves the text and Ctrl+Tab puts a
    // tab in.
    void menuKeysOpenMenusAndTabDoesNotType()
    {
        viewer->SetLines({QStringLiteral("ab")});
        viewer->show();
        viewer->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(viewer.get()));
        viewer->RichEdit1->setFocus();
        viewer->RichEdit1->moveCursor(QTextCursor::End);

        QTest::keyClick(viewer->RichEdit1, Qt::Key_F, Qt::AltModifier);
        QWidget* popup = QApplication::activePopupWidget();
        QVERIFY2(popup && popup == viewer->menuBar()->actions().first()->menu(), "File menu");
        popup->close();
        QTest::keyClick(viewer->RichEdit1, Qt::Key_A, Qt::AltModifier);
        QCOMPARE(abouts, 1);
        QTest::keyClick(viewer->RichEdit1, Qt::Key_X, Qt::AltModifier);
        QTest::keyClick(viewer->RichEdit1, Qt::Key_Tab);
        QCOMPARE(text(), QStringLiteral("ab"));
        QVERIFY(!viewer->HasUnsavedChanges());
        viewer->RichEdit1->setFocus();
        QTest::keyClick(viewer->RichEdit1, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(text(), QStringLiteral("ab\t"));
    }

    // A large results file opens with its first and its last lines at once; the lines between
    // follow while the window answers, and a view of the last lines stays on them meanwhile.
    void largeFileShowsBothEndsAtOnce()
    {
        const QStringList lines = NumberedLines(200000);
        WriteAll(path("big.txt"), ResultsFile(lines));
        viewer->show();
        FileDialog::setNextFileName(path("big.txt"));
        viewer->Open1Click();
        QTextDocument* doc = viewer->RichEdit1->document();
        QVERIFY(viewer->Loading());
        QVERIFY(doc->blockCount() < lines.size());
        QCOMPARE(doc->firstBlock().text(), lines.first());
        QCOMPARE(doc->lastBlock().text(), lines.last());
        QScrollBar* bar = viewer->RichEdit1->verticalScrollBar();
        bar->setValue(bar->maximum());
        const auto topLine = [this]
        { return viewer->RichEdit1->cursorForPosition(QPoint(2, 2)).block().text(); };
        const QString shown = topLine();
        QVERIFY(shown != lines.first());
        QTRY_VERIFY_WITH_TIMEOUT(!viewer->Loading(), 60000);
        QCOMPARE(topLine(), shown);
        QCOMPARE(doc->blockCount(), lines.size());
        QVERIFY(text() == lines.join(QLatin1Char('\n')));
        QCOMPARE(viewer->ViewerFileName, path("big.txt"));
        QVERIFY(!viewer->HasUnsavedChanges());
        QVERIFY(!doc->isUndoAvailable());
    }

    // A file cut short while its lines go in leaves no part of it under its name: the text is
    // emptied and the name forgotten, so no Save can write the part over the file.
    void fileCutShortWhileOpeningLeavesNoPart()
    {
        WriteAll(path("shrinks.txt"), ResultsFile(NumberedLines(400000)));
        viewer->show();
        FileDialog::setNextFileName(path("shrinks.txt"));
        viewer->Open1Click();
        QVERIFY(viewer->Loading());
        QVERIFY(QFile::resize(path("shrinks.txt"), 1 << 20));
        MessageDialog::setNextAnswer(MessageDialog::Ok); // the error report
        QTRY_VERIFY_WITH_TIMEOUT(!viewer->Loading(), 60000);
        QCOMPARE(Errors(), 1);
        QCOMPARE(text(), QString());
        QVERIFY(viewer->ViewerFileName.isEmpty());
        QVERIFY(!viewer->RichEdit1->isReadOnly());
        QCOMPARE(QFileInfo(path("shrinks.txt")).size(), 1 << 20);
    }

    // A long listing goes in piece by piece: the first lines are there at once, the window
    // serves its events while the rest follows, and in the end the text is whole, unmodified,
    // with no undo step back into a part of it. A Save meanwhile writes every line.
    void longTextFillsInPiecesWhileTheWindowAnswers()
    {
        const int count = 60000;
        QStringList lines;
        for (int i = 0; i < count; ++i)
            lines << QStringLiteral("|-- line number %1").arg(i);
        viewer->SetLines(lines);
        viewer->show();
        QVERIFY(viewer->Loading());
        QVERIFY(viewer->RichEdit1->isReadOnly());
        QVERIFY(viewer->RichEdit1->blockCount() < count);
        QCOMPARE(viewer->RichEdit1->document()->firstBlock().text(), lines.first());
        int served = 0;
        QTimer ping;
        connect(&ping, &QTimer::timeout, this, [&] { served += viewer->Loading() ? 1 : 0; });
        ping.start(0);
        QTRY_VERIFY_WITH_TIMEOUT(!viewer->Loading(), 20000);
        ping.stop();
        QVERIFY2(served > 1, "events served while the text filled");
        QCOMPARE(viewer->RichEdit1->blockCount(), count);
        QCOMPARE(text(), lines.join(QLatin1Char('\n')));
        QVERIFY(!viewer->RichEdit1->isReadOnly());
        QVERIFY(!viewer->HasUnsavedChanges());
        QVERIFY(!viewer->RichEdit1->document()->isUndoAvailable());

        viewer->SetLines(lines);
        QVERIFY(viewer->Loading());
        FileDialog::setNextFileName(path("all.txt"));
        viewer->Save1Click();
        QVERIFY(!viewer->Loading());
        QCOMPARE(ReadAll(path("all.txt")), (lines.join(QLatin1Char('\n')) + u'\n').toUtf8());
    }
};

QTEST_MAIN(ViewerWindowTest)
#include "ViewerWindowTest.moc"
