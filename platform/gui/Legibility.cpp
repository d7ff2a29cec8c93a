#include "platform/gui/Legibility.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <utility>

namespace ornivo
{
namespace
{

double Channel(double v)
{
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// A pixel with this contrast against the background is seen; an icon whose seen pixels are at
// least this share of it reads as an icon (a light folder with a dark outline does).
constexpr double kMarkContrast = 3.0;
constexpr double kVisibleShare = 0.1;
// A drop-down arrow, even a greyed one, stands out this much from the window's background.
constexpr double kArrowContrast = 1.25;

bool IsTextControl(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w)
           || qobject_cast<const QComboBox*>(w);
}

// The room to the right of w up to the nearest sibling that shares some of its rows, or the
// parent's edge.
int RoomToTheRight(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    if (!parent)
        return 0;
    const QRect r = w->geometry();
    int limit = parent->contentsRect().right();
    for (const QObject* o : parent->children())
    {
        const auto* sibling = qobject_cast<const QWidget*>(o);
        if (!sibling || sibling == w || sibling->isWindow() || sibling->isHidden())
            continue;
        const QRect s = sibling->geometry();
        if (s.left() > r.left() && s.top() <= r.bottom() && s.bottom() >= r.top())
            limit = std::min(limit, s.left() - 1);
    }
    return std::max(0, limit - r.right());
}

// The free rows above and below w, up to the nearest siblings that share some of its columns
// (or the parent's edges).
std::pair<int, int> RoomAboveAndBelow(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    if (!parent)
        return {0, 0};
    const QRect r = w->geometry();
    int top = parent->contentsRect().top(), bottom = parent->contentsRect().bottom();
    for (const QObject* o : parent->children())
    {
        const auto* sibling = qobject_cast<const QWidget*>(o);
        if (!sibling || sibling == w || sibling->isWindow() || sibling->isHidden())
            continue;
        const QRect s = sibling->geometry();
        if (s.left() > r.right() || s.right() < r.left())
            continue;
        if (s.bottom() < r.top())
            top = std::max(top, s.bottom() + 1);
        else if (s.top() > r.bottom())
            bottom = std::min(bottom, s.top() - 1);
    }
    return {std::max(0, r.top() - top), std::max(0, bottom - r.bottom())};
}

// Whether the combo box shows anything in its drop-down arrow's place at the given height: a
// pixel that stands out from the window's background. Some styles (GNOME's Adwaita) draw
// neither frame nor arrow below a height of their own, which leaves an editable box a bare text
// field with no sign of its list. Seen on the box as it paints itself, its text field included.
bool ArrowDrawn(QComboBox* combo, int height)
{
    const QSize kept = combo->size();
    combo->resize(kept.width(), height);
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    const QRect arrow =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, combo);
    const QImage shot = combo->grab().toImage().scaled(combo->size(), Qt::IgnoreAspectRatio,
                                                       Qt::SmoothTransformation);
    combo->resize(kept);
    const QColor back = combo->palette().color(QPalette::Window);
    for (int y = arrow.top(); y <= arrow.bottom(); ++y)
        for (int x = arrow.left(); x <= arrow.right(); ++x)
            if (shot.rect().contains(x, y)
                && ContrastRatio(shot.pixelColor(x, y), back) >= kArrowContrast)
                return true;
    return false;
}

// An editable combo box (a history) too low for the style to draw its arrow grows, centred,
// into the free rows above and below it, to the least height the style draws it at.
void ShowArrow(QComboBox* combo)
{
    if (!combo->isEditable() || ArrowDrawn(combo, combo->height()))
        return;
    const auto [above, below] = RoomAboveAndBelow(combo);
    for (int extra = 1; extra <= above + below; ++extra)
    {
        const int height = combo->height() + extra;
        if (!ArrowDrawn(combo, height))
            continue;
        int up = std::min(above, extra / 2);
        up += std::max(0, extra - up - below);
        combo->setGeometry(combo->x(), combo->y() - up, combo->width(), height);
        return;
    }
}

// Widens w by extra pixels: what stands to its right on its rows moves over, and a parent too
// narrow for its children then is widened the same way, up to the window, whose fixed size
// grows with it.
void Widen(QWidget* w, int extra)
{
    if (extra <= 0)
        return;
    if (w->isWindow())
    {
        const QSize grown(w->width() + extra, w->height());
        if (w->minimumSize() == w->maximumSize())
            w->setFixedSize(grown);
        else
            w->resize(grown);
        return;
    }
    const QRect r = w->geometry();
    w->resize(r.width() + extra, r.height());
    QWidget* parent = w->parentWidget();
    if (!parent)
        return;
    int overflow = 0;
    for (QObject* o : parent->children())
    {
        auto* sibling = qobject_cast<QWidget*>(o);
        if (!sibling || sibling->isWindow())
            continue;
        const QRect g = sibling->geometry();
        if (sibling != w && g.left() > r.right() && g.top() <= r.bottom() && g.bottom() >= r.top())
            sibling->move(g.x() + extra, g.y());
        overflow = std::max(overflow, sibling->geometry().right() - parent->contentsRect().right());
    }
    Widen(parent, overflow);
}

} // namespace

bool IsDarkPalette(const QPalette& palette)
{
    return Luminance(palette.color(QPalette::Window))
           < Luminance(palette.color(QPalette::WindowText));
}

double Luminance(const QColor& c)
{
    return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double VisibleShare(const QIcon& icon, const QSize& size, const QColor& background)
{
    const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0, standing = 0;
    for (int y = 0; y < image.height(); ++y)
    {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
        {
            if (qAlpha(line[x]) < 128)
                continue;
            ++opaque;
            if (ContrastRatio(QColor::fromRgb(line[x]), background) >= kMarkContrast)
                ++standing;
        }
    }
    return opaque ? double(standing) / opaque : 0.0;
}

QIcon ContrastingIcon(QStyle::StandardPixmap which, const QWidget* widget)
{
    const QIcon icon = widget->style()->standardIcon(which, nullptr, widget);
    const QColor back = widget->palette().color(QPalette::Button);
    if (VisibleShare(icon, QSize(24, 24), back) >= kVisibleShare)
        return icon;
    // Keep the icon's shape and draw it in the text colour, which the style makes readable.
    const QColor text = widget->palette().color(QPalette::ButtonText);
    QIcon tinted;
    for (const int side : {16, 24, 32, 48, 64})
    {
        QPixmap pm = icon.pixmap(QSize(side, side));
        if (pm.isNull())
            continue;
        QPainter p(&pm);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pm.rect(), text);
        p.end();
        tinted.addPixmap(pm);
    }
    return tinted.isNull() ? icon : tinted;
}

int WidthForText(const QWidget* control)
{
    if (const auto* label = qobject_cast<const QLabel*>(control))
    {
        if (label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull())
            return 0;
        return label->sizeHint().width();
    }
    // A push button's size hint has a floor of its own; what the text needs is the style's
    // room around its contents plus the text (and icon).
    if (const auto* push = qobject_cast<const QPushButton*>(control))
    {
        if (push->text().isEmpty())
            return 0;
        QStyleOptionButton opt;
        opt.initFrom(push);
        opt.rect = push->rect();
        opt.features =
            push->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
        const QRect contents =
            push->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, push);
        int need =
            push->width() - contents.width() + push->fontMetrics().horizontalAdvance(push->text());
        if (!push->icon().isNull())
            need += push->iconSize().width() + 4;
        return need;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text().isEmpty() ? 0 : button->sizeHint().width();
    // A list box shows its items in the style's edit field: the longest item must fit there.
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
    {
        if (combo->isEditable() || combo->count() == 0)
            return 0;
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.rect = combo->rect();
        opt.editable = false;
        opt.frame = combo->hasFrame();
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                           QStyle::SC_ComboBoxEditField, combo);
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i)
            widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
        return combo->width() - field.width() + widest + 2;
    }
    return 0;
}

void FitTexts(QWidget* window)
{
    for (QWidget* w : window->findChildren<QWidget*>())
    {
        if (!IsTextControl(w) || w->isWindow())
            continue;
        if (!w->isVisibleTo(window))
            continue; // a hidden page is fitted when it is shown and laid out
        // A tool button lays its text under its icon in a box of its own size, and a layout
        // gives its widgets their places: only their fonts can give.
        const bool canGrow =
            !qobject_cast<QToolButton*>(w) && w->parentWidget() && !w->parentWidget()->layout();
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && canGrow)
            ShowArrow(combo);
        int need = WidthForText(w) - w->width();
        if (need <= 0)
            continue;
        if (canGrow)
        {
            // Into free room first; what is still missing pushes the rest of the row over.
            const int grow = std::min(need, RoomToTheRight(w));
            w->resize(w->width() + grow, w->height());
            Widen(w, need - grow);
            continue;
        }
        QFont f = w->font();
        const qreal start = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF();
        for (qreal size = start; WidthForText(w) > w->width() && size > start * 0.75;)
        {
            size -= start / 20;
            if (f.pixelSize() > 0)
                f.setPixelSize(int(std::floor(size)));
            else
                f.setPointSizeF(size);
            w->setFont(f);
        }
    }
}

} // namespace ornivo
