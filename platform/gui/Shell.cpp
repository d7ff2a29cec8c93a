#include "platform/gui/Shell.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace ornivo
{
namespace
{
bool g_recording = false;
}

void Shell::setRecording(bool on)
{
    g_recording = on;
}
QStringList& Shell::recorded()
{
    static QStringList r;
    return r;
}

void Shell::openFile(const QString& path)
{
    if (g_recording)
    {
        recorded() << QStringLiteral("open:") + path;
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void Shell::openFolder(const QString& folder)
{
    if (g_recording)
    {
        recorded() << QStringLiteral("folder:") + folder;
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void Shell::showFileInFolder(const QString& path)
{
    if (g_recording)
    {
        recorded() << QStringLiteral("select:") + path;
        return;
    }
    // The freedesktop file-manager interface selects the file; without one, open the folder.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
    {
        QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void Shell::openUrl(const QString& url)
{
    if (g_recording)
    {
        recorded() << QStringLiteral("url:") + url;
        return;
    }
    QDesktopServices::openUrl(QUrl(url));
}

} // namespace ornivo
