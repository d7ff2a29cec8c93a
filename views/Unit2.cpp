/*
 * Builds the About window: a green panel with the product name, contact address and web address,
 * above a strip holding the Close button. The constructor lays everything out in design pixels,
 * which px converts for the screen. Clicks on the web address reach Label4Click through the event
 * filter, since a QLabel has no clicked signal, while the button uses an ordinary connection.
 * Child widgets belong to their Qt parents, so nothing is deleted by hand.
 */
#include "views/Unit2.h"

#include "platform/gui/DesignScale.h"
#include "platform/gui/Legibility.h"
#include "platform/gui/Shell.h"
#include "platform/gui/WindowPlacement.h"
#include "views/ProductInfo.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>

namespace ornivo
{
namespace
{

// The info panel's light green background.
const QColor kMoneyGreen(192, 220, 192);
constexpr int kBorder = 3; // border inside the frame
// Design pixels, before px is applied.
constexpr int kClientW = 329, kClientH = 199, kBottomH = 41;

// The parent chain must already have its font, because adjustSize measures the text with it.
QLabel* PlaceLabel(QWidget* parent, const QString& text, const DesignScale& px, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->move(px(x), px(y));
    label->adjustSize();
    return label;
}

} // namespace

TForm2::TForm2(QWidget* parent)
    : QDialog(parent)
{
    const DesignScale px(120, this);
    setWindowTitle(QStringLiteral("About"));
    // CustomizeWindowHint drops the default title bar buttons, so what is listed here is what the
    // window asks for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(px.font(13));
    setFixedSize(px.size(kClientW, kClientH));

    const int inner = px(kClientW - 2 * kBorder);
    const int bottomH = px(kBottomH);
    auto* panel1 = new QFrame(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setFrameShape(QFrame::Box);
    panel1->setLineWidth(1);
    // A child widget does not paint its Window colour by itself; without this the green would not
    // show.
    panel1->setAutoFillBackground(true);
    QPalette pal = panel1->palette();
    pal.setColor(QPalette::Window, kMoneyGreen);
    // The panel keeps its light green on every palette, so its texts are drawn dark on it: a
    // dark palette's light text would hardly show there.
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Text, Qt::black);
    panel1->setPalette(pal);
    // Ends exactly where Panel3 begins, whatever the rounding, as both use px(kClientH - kBorder)
    // - bottomH. In design pixels the panel is 199 - 3 - 41 - 3 = 152 high and runs from 3 to 155.
    panel1->setGeometry(px(kBorder), px(kBorder), inner,
                        px(kClientH - kBorder) - bottomH - px(kBorder));

    auto* panel3 = new QWidget(this);
    panel3->setObjectName(QStringLiteral("Panel3"));
    panel3->setGeometry(px(kBorder), px(kClientH - kBorder) - bottomH, inner, bottomH);

    Label1 = new QLabel(QString::fromLatin1(kProductName), panel1);
    Label1->setFont(px.font(14, true));
    Label1->setGeometry(px(99), px(16), px(206), px(17));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label2 = PlaceLabel(panel1, QString::fromLatin1(kContactEmail), px, 91, 78);
    Label4 = PlaceLabel(panel1, QString::fromLatin1(kProductWebAddress), px, 56, 113);
    Label4->setCursor(Qt::PointingHandCursor);
    Label4->installEventFilter(this);

    Button1 = new QPushButton(QStringLiteral("Close"), panel3);
    Button1->setFont(px.font(14, true));
    Button1->setGeometry(px(134), px(10), px(70), px(29));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    // Comes after all labels and the button have their texts and fonts.
    FitTexts(this);
    CentreWhenShown(
        this, [this] { return DesktopArea(this); }, true); // on the desktop at every showing
}

void TForm2::Label4Click()
{
    Shell::openUrl(QString::fromLatin1(kProductWebPage));
}

void TForm2::Button1Click()
{
    close();
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    // Label4 is the object the constructor installs this filter on. Returning true keeps the
    // handled release from the label; other events go on to QDialog.
    if (watched == Label4 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    {
        Label4Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ornivo
