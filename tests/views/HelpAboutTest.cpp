// The Help window's text and the About window's texts, colour and web link.
#include "platform/gui/Legibility.h"
#include "platform/gui/Shell.h"
#include "views/ProductInfo.h"
#include "views/Unit2.h"
#include "views/Unit3.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace ornivo;

// Builds the Help and About windows for real and checks what a user would see in them: wording,
// wrapping, colours, cursor and the effect of clicks. Recording is switched on once before the
// first test, and what the desktop opener is asked to do then lands in a list shared by the whole
// run. That list is emptied before every test function, which is why the click test can count
// entries from zero. The windows are local to the tests, so one test's clicks cannot change the
// next one's window.
class HelpAboutTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Shell::setRecording(true); }
    void init() { Shell::recorded().clear(); }

    void helpShowsItsNineteenLines()
    {
        TForm3 help;
        QCOMPARE(help.windowTitle(), QStringLiteral("Help "));
        QVERIFY(help.Memo1->isReadOnly());
        const QStringList expected = {
            "Ornivo Help",
            "",
            "Firstly, click folder button to select the folder you want to ",
            "extract filenames;",
            "",
            "Secondly, click file button to detemine the file you want to ",
            "save filenames to;",
            "",
            "Thirdly, if you want special type of file, choose the ",
            "filename type(extention part) you want to extract. Or input",
            "extension part separated by ';'.",
            "",
            "Fourthly, you can choose additional options.",
            "",
            "Finally, click the 'Make' button to extract filenames of ",
            "the folder.",
            "",
            "For more information: ",
            "https://www.velmorant.example/",
        };
        // The whole list is compared after splitting at line feeds, so the blank lines count and a
        // line break after the last line would fail as an extra empty item.
        QCOMPARE(help.Memo1->toPlainText().split(QLatin1Char('\n')), expected);
        QVERIFY(QString::fromLatin1(kHelpWebAddress) != QString::fromLatin1(kProductWebAddress));
    }

    // The help text wraps at the window's edge: no line runs out of sight to the right.
    void helpTextWrapsInsideItsWindow()
    {
        TForm3 help;
        help.show();
        // The viewport gets its real size when the window is shown, so the scroll range and width
        // below are read after the wait.
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        // A maximum of 0 means there is nowhere to scroll sideways.
        QCOMPARE(help.Memo1->horizontalScrollBar()->maximum(), 0);
        const QFontMetrics fm(help.Memo1->font());
        int widest = 0;
        for (const QString& line : TForm3::HelpLines())
            widest = std::max(widest, fm.horizontalAdvance(line));
        // Guards the check above: if every line fitted unwrapped, the scroll range would be 0 with
        // wrapping switched off too.
        QVERIFY2(widest > help.Memo1->viewport()->width(), "a line wider than the window");
    }

    // On a dark palette the About panel keeps its light green and its texts stay dark on it.
    void aboutTextsAreReadableOnADarkPalette()
    {
        // The palette belongs to the whole application. It is put back before the checks because a
        // failing check returns at once and would leave the dark one to later tests.
        const QPalette before = QApplication::palette();
        QPalette dark(QColor(40, 40, 40));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Text, Qt::white);
        QApplication::setPalette(dark);
        TForm2 about;
        about.show();
        QApplication::setPalette(before);
        const auto* panel = about.findChild<QFrame*>(QStringLiteral("Panel1"));
        QVERIFY(panel);
        const QColor back = panel->palette().color(QPalette::Window);
        QCOMPARE(back, QColor(192, 220, 192));
        // The colour is looked up through the role the label paints its text with, and the message
        // names the label that fails.
        for (const QLabel* label : {about.Label1, about.Label2, about.Label4})
            QVERIFY2(ContrastRatio(label->palette().color(label->foregroundRole()), back) >= 4.5,
                     qPrintable(label->text()));
    }

    void aboutShowsTheProductAndItsAddresses()
    {
        TForm2 about;
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        QCOMPARE(about.Label1->text(), QStringLiteral("Ornivo 3.5"));
        QVERIFY(about.Label1->font().bold());
        QCOMPARE(about.Label2->text(), QStringLiteral("support@ornivo.example"));
        QCOMPARE(about.Label4->text(), QStringLiteral("https://www.ornivo.example/"));
        QCOMPARE(about.Label4->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(about.Button1->text(), QStringLiteral("Close"));
        const auto* panel = about.findChild<QFrame*>(QStringLiteral("Panel1"));
        QVERIFY(panel);
        QCOMPARE(panel->palette().color(QPalette::Window), QColor(192, 220, 192));
        // The label's geometry is relative to the panel and the panel's is relative to the window.
        // Adding the panel's position puts both in window coordinates before they are compared.
        QVERIFY(panel->geometry().contains(about.Label4->geometry().translated(panel->pos())));
    }

    // The address opens a page under it through the desktop's opener, as one argument.
    void clickingTheAddressOpensThePage()
    {
        TForm2 about;
        about.show();
        QTest::mouseClick(about.Label4, Qt::LeftButton);
        QCOMPARE(Shell::recorded().size(), 1);
        // A recorded entry is the four characters "url:" followed by the address, so it is split
        // at position 4.
        const QString url = Shell::recorded().first().mid(4);
        QCOMPARE(Shell::recorded().first().left(4), QStringLiteral("url:"));
        QVERIFY(url.startsWith(about.Label4->text()));
        QVERIFY(about.isVisible());
        // The mail address is no link: clicking it must leave the count at the one entry from
        // before.
        QTest::mouseClick(about.Label2, Qt::LeftButton);
        QCOMPARE(Shell::recorded().size(), 1);
    }

    void closeButtonHidesTheWindow()
    {
        TForm2 about;
        about.show();
        QTest::mouseClick(about.Button1, Qt::LeftButton);
        QVERIFY(!about.isVisible());
        QCOMPARE(about.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(HelpAboutTest)
#include "HelpAboutTest.moc"
