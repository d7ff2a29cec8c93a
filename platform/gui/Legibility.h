#pragma once
// Keeping fixed-geometry windows readable under any style, palette and scale: the controls are
// placed in pixels for one look, and another style draws wider boxes, larger paddings or dark
// backgrounds with the same places.
#include <QColor>
#include <QIcon>
#include <QStyle>

class QPalette;
class QWidget;

namespace ornivo
{

// A palette whose window background is darker than its text.
bool IsDarkPalette(const QPalette& palette);

// Relative luminance (0 black .. 1 white) and the contrast ratio of two colours (1 .. 21).
double Luminance(const QColor& c);
double ContrastRatio(const QColor& a, const QColor& b);

// The share (0 .. 1) of an icon's opaque pixels that stand out from `background` (contrast
// ratio 3 or more): its outline and marks. An icon drawn all in the background's lightness
// scores near 0.
double VisibleShare(const QIcon& icon, const QSize& size, const QColor& background);

// The style's icon, drawn in the button text colour when its own colour would hardly show on
// the widget's button background (the plain dark icons of some styles on a dark palette).
QIcon ContrastingIcon(QStyle::StandardPixmap which, const QWidget* widget);

// The width a control needs to show its whole text (labels, check boxes, buttons, combo boxes);
// 0 for other widgets or ones without text.
int WidthForText(const QWidget* control);

// Makes every text control below `window` wide enough for its text: it grows to the right into
// free room (up to the next control on its row or its parent's edge); when that is not enough
// the rest of its row moves over and its parents (the window included) widen. Tool buttons and
// controls placed by a layout keep their size: their fonts are made smaller, down to three
// quarters. Controls that fit are left as they are, so the default style keeps its designed
// geometry. Hidden controls are left for later. An editable combo box too low for the style to
// draw its frame and arrow grows, centred, into the free rows above and below it.
void FitTexts(QWidget* window);

} // namespace ornivo
