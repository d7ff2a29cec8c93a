#include "platform/gui/Shell.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace ornivo
{
namespace
{
bool g_recording = false;

// An opener or file manager started by us does not share our working folder, so a path typed
// relative to it is handed over absolute.
QString Absolute(const QString& path)
{
    return QDir::isRelativePath(path) ? QDir::current().filePath(path) : path;
}

} // namespace

void Shell::setRecording(bool on)
{
    g_recording = on;
}
QStringList& Shell::recorded()
{
    static QStringList r;
    return r;
}

void Shell::openFile(const QString& given)
{
    const QString path = Absolute(given);
    if (g_recording)
    {
        recorded() << QStringLiteral("open:") + path;
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void Shell::openFolder(const QString& given)
{
    const QString folder = Absolute(given);
    if (g_recording)
    {
        recorded() << QStringLiteral("folder:") + folder;
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void Shell::showFileInFolder(const QString& given)
{
    const QString path = Absolute(given);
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
