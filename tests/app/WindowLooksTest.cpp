// Every window under each style the desktop may bring (Fusion light and dark, Adwaita light and
// dark) at the scale factor this run was started with (QT_SCALE_FACTOR; ctest runs 1, 1.25,
// 1.5 and 2 on a 1600x1000 screen): each whole on the screen, no text cut, every icon seen
// against its background, the About texts readable. With ORNIVO_SHOTS_DIR set, a shot of each
// window goes there.
#include "app/OrnivoApp.h"
#include "app/Unit1.h"
#include "platform/gui/Legibility.h"
#include "settings/Unit5.h"
#include "views/Unit2.h"
#include "views/Unit3.h"
#include "views/Unit4.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace ornivo;

namespace
{

// Fusion's dark look, as a desktop in dark mode hands it to Qt applications.
QPalette DarkPalette()
{
    QPalette p;
    const QColor window(45, 45, 45), base(30, 30, 30), text(230, 230, 230);
    for (const auto& [role, colour] : {std::pair{QPalette::Window, window},
                                       {QPalette::WindowText, text},
                                       {QPalette::Base, base},
                                       {QPalette::AlternateBase, window},
                                       {QPalette::Text, text},
                                       {QPalette::Button, window},
                                       {QPalette::ButtonText, text},
                                       {QPalette::ToolTipBase, base},
                                       {QPalette::ToolTipText, text},
                                       {QPalette::Highlight, QColor(42, 130, 218)},
                                       {QPalette::HighlightedText, Qt::white},
                                       {QPalette::Link, QColor(90, 160, 240)},
                                       {QPalette::PlaceholderText, Qt::gray}})
        p.setColor(role, colour);
    p.setColor(QPalette::Disabled, QPalette::WindowText, Qt::gray);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::gray);
    p.setColor(QPalette::Disabled, QPalette::Text, Qt::gray);
    return p;
}

QString Describe(const QWidget* w)
{
    return w->window()->windowTitle() + QStringLiteral(" / ") + w->objectName()
           + QStringLiteral(" (") + QLatin1String(w->metaObject()->className())
           + QStringLiteral(")");
}

// Whether the combo box as shown has a drop-down arrow: its place is not one flat colour. (The
// layout code finds the arrow its own way, by contrast with the window; this check does not
// lean on it.)
bool ArrowSeen(const QComboBox* combo)
{
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    const QRect arrow =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, combo);
    const QImage place =
        const_cast<QComboBox*>(combo)->grab(arrow).toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb first = place.pixel(0, 0);
    for (int y = 0; y < place.height(); ++y)
        for (int x = 0; x < place.width(); ++x)
            if (place.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace

class WindowLooksTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    QStringList m_faults;

    void fault(const QString& what) { m_faults << what; }

    void checkWindow(QWidget* window, const QString& shotName)
    {
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect screen = window->screen()->availableGeometry();
        if (!screen.contains(window->frameGeometry()))
            fault(QStringLiteral("%1 off screen: %2,%3 %4x%5 on %6x%7")
                      .arg(window->windowTitle())
                      .arg(window->frameGeometry().x())
                      .arg(window->frameGeometry().y())
                      .arg(window->frameGeometry().width())
                      .arg(window->frameGeometry().height())
                      .arg(screen.width())
                      .arg(screen.height()));
        for (QWidget* c : window->findChildren<QWidget*>())
        {
            if (!c->isVisible() || c->window() != window)
                continue;
            const int need = WidthForText(c);
            if (need > c->width())
                fault(QStringLiteral("%1 text cut: needs %2, has %3")
                          .arg(Describe(c))
                          .arg(need)
                          .arg(c->width()));
            if (const auto* combo = qobject_cast<const QComboBox*>(c); combo && !ArrowSeen(combo))
                fault(Describe(c) + QStringLiteral(" shows no drop-down arrow"));
            const auto* button = qobject_cast<QAbstractButton*>(c);
            if (button && !button->icon().isNull())
            {
                const auto* tool = qobject_cast<const QToolButton*>(c);
                const QColor back = c->palette().color(
                    tool && tool->autoRaise() ? QPalette::Window : QPalette::Button);
                if (VisibleShare(button->icon(), button->iconSize(), back) < 0.1)
                    fault(Describe(c) + QStringLiteral(" icon hardly seen"));
            }
        }
        if (const QByteArray dir = qgetenv("ORNIVO_SHOTS_DIR"); !dir.isEmpty())
        {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            window->grab().save(QString::fromLocal8Bit(dir) + u'/' + shotName + ".png");
        }
    }

private Q_SLOTS:
    void windowsAreWholeAndReadable_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("dark");
        QTest::newRow("fusion-light") << "Fusion" << false;
        QTest::newRow("fusion-dark") << "Fusion" << true;
        QTest::newRow("adwaita-light") << "Adwaita" << false;
        QTest::newRow("adwaita-dark") << "Adwaita-Dark" << true;
    }
    void windowsAreWholeAndReadable()
    {
        QFETCH(QString, style);
        QFETCH(bool, dark);
        m_faults.clear();
        QStyle* s = QStyleFactory::create(style);
        QVERIFY2(s, qPrintable(style + QStringLiteral(" style not installed (adwaita-qt6)")));
        QApplication::setStyle(s);
        QApplication::setPalette(dark && style == QLatin1String("Fusion") ? DarkPalette()
                                                                          : s->standardPalette());
        QVERIFY(IsDarkPalette(QApplication::palette()) == dark);
        const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
        const QString tag = QString::fromLatin1(QTest::currentDataTag()) + u'-' + scale;

        TOrnivoApp app({}, m_tmp.filePath(QStringLiteral("store.reg")));
        TAppContext& ctx = app.Context();
        app.Form1().show();
        checkWindow(&app.Form1(), QStringLiteral("main-") + tag);
        if (style == QLatin1String("Fusion")) // the designed look: nothing had to move
            QCOMPARE(app.Form1().size(), QSize(TForm1::kClientWidth, TForm1::kClientHeight));
        ctx.Form2->show();
        checkWindow(ctx.Form2, QStringLiteral("about-") + tag);
        const auto* panel = ctx.Form2->findChild<QFrame*>(QStringLiteral("Panel1"));
        QVERIFY(panel);
        for (const QLabel* l : panel->findChildren<QLabel*>())
            if (ContrastRatio(l->palette().color(l->foregroundRole()),
                              panel->palette().color(QPalette::Window))
                < 4.5)
                fault(Describe(l) + QStringLiteral(" unreadable on the panel"));
        ctx.Form2->hide();
        ctx.Form3->show();
        checkWindow(ctx.Form3, QStringLiteral("help-") + tag);
        ctx.Form3->hide();
        ctx.Form4->SetLines({QStringLiteral("[/home/user/music]"), QStringLiteral("  |- a.mp3")});
        ctx.Form4->show();
        checkWindow(ctx.Form4, QStringLiteral("viewer-") + tag);
        ctx.Form4->ViewerTextChanged = false;
        ctx.Form4->hide();
        for (int page = 0; page < ctx.Form5->PageControl1->count(); ++page)
        {
            ctx.Form5->PageControl1->setCurrentIndex(page);
            ctx.Form5->show();
            checkWindow(ctx.Form5, QStringLiteral("settings%1-").arg(page + 1) + tag);
            ctx.Form5->hide();
        }
        app.Form1().hide();
        QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(u'\n')));
    }
};

QTEST_MAIN(WindowLooksTest)
#include "WindowLooksTest.moc"
