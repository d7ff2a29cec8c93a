#pragma once
// The hourglass while a long step runs on the window's thread.
#include <QCursor>
#include <QGuiApplication>

namespace ornivo
{

// Shows the wait cursor for as long as it lives, so every way out restores the cursor.
class WaitCursor
{
public:
    WaitCursor() { Show(true); }
    ~WaitCursor() { Show(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    // For a busy state that spans calls: every Show(true) needs its Show(false).
    static void Show(bool busy)
    {
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    }
};

} // namespace ornivo
