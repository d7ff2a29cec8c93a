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

QRect DesktopOf(const QWidget* window);

// The client rectangle whose frame is centred on area. The client rectangle is what Qt places
// exactly, before and after the window manager has framed the window. A window larger than its
// screen (a large scale factor on a small screen) is shrunk to fit as far as its minimum size
// allows, and what still does not fit keeps its title bar and left edge on the screen, where
// the user can reach them.
QRect clientRectFor(const QWidget* window, const QMargins& frame, const QRect& area)
{
    const QRect screen = DesktopOf(window);
    QSize client = window->size();
    if (screen.isValid())
        client = client.boundedTo(screen.size().shrunkBy(frame))
                     .expandedTo(window->minimumSize())
                     .boundedTo(window->maximumSize());
    QRect outer(QPoint(0, 0), client.grownBy(frame));
    outer.moveCenter(area.center());
    if (screen.isValid())
    {
        if (outer.bottom() > screen.bottom())
            outer.moveBottom(screen.bottom());
        if (outer.right() > screen.right())
            outer.moveRight(screen.right());
        if (outer.top() < screen.top())
            outer.moveTop(screen.top());
        if (outer.left() < screen.left())
            outer.moveLeft(screen.left());
    }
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
            // A window that sizes itself in its own show handler (a message box fits its text
            // then, after this filter has placed it) is placed again for its new size.
            m_showing = true;
            QTimer::singleShot(0, this, [this] { m_showing = false; });
            break;
        case QEvent::Resize:
            if (m_showing)
                Place(m_used);
            Check();
            break;
        case QEvent::Move:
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
        m_window->setGeometry(clientRectFor(m_window, frame, m_area()));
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
    bool m_showing = false; // within the showing's own event handling
    QMargins m_used;
    QElapsedTimer m_clock;
};

} // namespace

QRect DesktopArea(const QWidget* window)
{
    return DesktopOf(window);
}

namespace
{
QRect DesktopOf(const QWidget* window)
{
    const QScreen* screen =
        window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}
} // namespace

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
    window->setGeometry(clientRectFor(window, frame, area));
}

void CentreWhenShown(QWidget* window, std::function<QRect()> area, bool everyShowing)
{
    new Centring(window, std::move(area), everyShowing);
}

} // namespace ornivo
