#pragma once
// The one DPI scaler of the windows. Windows are laid out in pixels at a design resolution and
// scaled to the logical dpi of their screen when they are created, so they keep their
// proportions on any screen; Qt's own high-dpi scaling (the device pixel ratio) turns logical
// pixels into device pixels on top of that.
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace ornivo
{

class DesignScale
{
public:
    // Scales from designDpi to the screen of `window`, or the primary screen without one.
    explicit DesignScale(int designDpi, const QWidget* window = nullptr)
        : m_factor(LogicalDpi(window) / designDpi)
    {
    }
    int operator()(int px) const { return int(std::lround(px * m_factor)); }
    QSize size(int w, int h) const { return {(*this)(w), (*this)(h)}; }
    QRect rect(int x, int y, int w, int h) const
    {
        return {(*this)(x), (*this)(y), (*this)(w), (*this)(h)};
    }
    // The fonts named by the layouts are not on this system: the system's sans face stands in.
    QFont font(int pixelSize, bool bold = false) const
    {
        QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.setPixelSize(std::max(1, (*this)(pixelSize)));
        f.setBold(bold);
        return f;
    }

    // The screen's real dots per inch, in device pixels: logical dpi times the device pixel
    // ratio. Under Qt's scaling a 120-dpi screen reports 96 logical dpi at a ratio of 1.25; a
    // picture drawn in pixels needs the 120.
    static int ScreenDpi(const QWidget* window = nullptr)
    {
        const QScreen* screen = ScreenOf(window);
        const double ratio =
            window ? window->devicePixelRatioF() : (screen ? screen->devicePixelRatio() : 1.0);
        return int(std::lround(LogicalDpi(window) * ratio));
    }

private:
    static const QScreen* ScreenOf(const QWidget* window)
    {
        if (window && window->screen())
            return window->screen();
        return QGuiApplication::primaryScreen();
    }
    static double LogicalDpi(const QWidget* window)
    {
        const QScreen* screen = ScreenOf(window);
        const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        return dpi > 0 ? dpi : 96.0;
    }

    double m_factor = 1.0;
};

} // namespace ornivo
