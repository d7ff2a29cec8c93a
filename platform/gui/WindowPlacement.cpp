#include "platform/gui/WindowPlacement.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ornivo
{
namespace
{

// How long after a showing the window manager may take to frame a window; after that the
// window is taken as unframed (no window manager, or none that draws frames).
constexpr int kFramingWaitMs = 3000;

// The frame of the last window that was framed: windows of one application under one window
// manager share it, so it stands in for a window's frame before its first showing.
QMargins& lastFrame()
{
    static QMargins frame;
    return frame;
}

QMargins measuredFrame(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    if (!window->isVisible() || !handle)
        return {};
    return handle->frameMargins();
}

// The client rectangle whose frame is centred on area. The client rectangle is what Qt places
// exactly, before and after the window manager has framed the window.
QRect clientRectFor(const QSize& client, const QMargins& frame, const QRect& area)
{
    QRect outer(QPoint(0, 0), client.grownBy(frame));
    outer.moveCenter(area.center());
    return outer.marginsRemoved(frame);
}

class Centring : public QObject
{
public:
    Centring(QWidget* window, std::function<QRect()> area, bool everyShowing)
        : QObject(window)
        , m_window(window)
        , m_area(std::move(area))
        , m_everyShowing(everyShowing)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type())
        {
        case QEvent::Show:
            if (event->spontaneous() || (m_shown && !m_everyShowing))
                break;
            m_shown = true;
            m_used = Place(lastFrame());
            m_waiting = true;
            m_clock.start();
            QTimer::singleShot(kFramingWaitMs, this, [this] { Check(); });
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Paint:
        case QEvent::WindowActivate:
            Check();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Places the window for the given frame; returns that frame.
    QMargins Place(const QMargins& frame)
    {
        m_window->setGeometry(clientRectFor(m_window->size(), frame, m_area()));
        return frame;
    }

    // Once the window is framed: remember the frame, and centre again if it was placed with
    // another one. One correction per showing, so a window the user moves stays where it is.
    void Check()
    {
        if (!m_waiting || !m_window)
            return;
        const QMargins frame = measuredFrame(m_window);
        if (frame.isNull() && m_clock.elapsed() < kFramingWaitMs)
            return;
        m_waiting = false;
        if (frame.isNull())
            return;
        lastFrame() = frame;
        if (frame != m_used)
            Place(frame);
    }

    QPointer<QWidget> m_window;
    std::function<QRect()> m_area;
    bool m_everyShowing;
    bool m_shown = false;
    bool m_waiting = false;
    QMargins m_used;
    QElapsedTimer m_clock;
};

} // namespace

QRect DesktopArea(const QWidget* window)
{
    const QScreen* screen =
        window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect FrameArea(const QWidget* window)
{
    if (!window)
        return {};
    return window->geometry().marginsAdded(measuredFrame(window));
}

void CentreWindow(QWidget* window, const QRect& area)
{
    const QMargins measured = measuredFrame(window);
    const QMargins frame = measured.isNull() ? lastFrame() : measured;
    window->setGeometry(clientRectFor(window->size(), frame, area));
}

void CentreWhenShown(QWidget* window, std::function<QRect()> area, bool everyShowing)
{
    new Centring(window, std::move(area), everyShowing);
}

} // namespace ornivo
