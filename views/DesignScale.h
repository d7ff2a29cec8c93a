#pragma once
// Windows are laid out in pixels at a design resolution and scaled to the screen's logical dpi
// when they are created, so they keep their proportions on any screen.
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QSize>
#include <cmath>

namespace ornivo
{

class DesignScale
{
public:
    explicit DesignScale(int designDpi)
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        m_factor = dpi / designDpi;
    }
    int operator()(int px) const { return int(std::lround(px * m_factor)); }
    QSize size(int w, int h) const { return {(*this)(w), (*this)(h)}; }
    // The fonts named by the layouts are not on this system: the system's sans face stands in.
    QFont font(int pixelSize, bool bold = false) const
    {
        QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.setPixelSize(std::max(1, (*this)(pixelSize)));
        f.setBold(bold);
        return f;
    }

private:
    double m_factor = 1.0;
};

} // namespace ornivo
