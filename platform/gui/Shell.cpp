#include "platform/gui/Shell.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

namespace ornivo
{
namespace
{
bool g_recording = false;
constexpr qint64 kOpenerWaitMs = 2000;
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

bool Shell::openFile(const QString& path)
{
    if (g_recording)
    {
        recorded() << QStringLiteral("open:") + path;
        return true;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    // xdg-open may stay until the program it starts ends, so it runs on its own and leaves
    // its exit status in a file. A failure within the wait means no program takes the file;
    // still running after it means a program has started.
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    const QString status = dir.filePath(QStringLiteral("status"));
    // Built-ins only: the PATH that found xdg-open may hold nothing else.
    const QString script = QStringLiteral("\"$0\" \"$1\"; echo $? 2>/dev/null >\"$2\"");
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"),
                                 {QStringLiteral("-c"), script, opener, path, status}))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kOpenerWaitMs)
    {
        QFile f(status);
        // One short write: an empty file is one not written yet.
        const QByteArray answer =
            f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
        if (!answer.isEmpty())
            return answer == "0";
        QThread::msleep(20);
    }
    return true;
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
