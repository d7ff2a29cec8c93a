#include "platform/gui/Shell.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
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
constexpr qint64 kOpenerWaitMs = 2000;
constexpr int kOpenerPollMs = 20;

// Waits for the opener's exit status in a local event loop, so the windows keep painting and
// answering while it runs (an opener that stays, as xdg-open does without a desktop, would
// otherwise hold them for the whole wait). True when it is still running after the wait.
bool WaitForOpener(const QString& status)
{
    const auto answered = [&status](bool& result)
    {
        QFile f(status);
        // One short write: an empty file is one not written yet.
        const QByteArray answer =
            f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
        if (answer.isEmpty())
            return false;
        result = answer == "0";
        return true;
    };
    bool result = true;
    if (!QCoreApplication::instance())
    { // no event loop to keep serving (a caller without windows): a plain wait
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kOpenerWaitMs && !answered(result))
            QThread::msleep(kOpenerPollMs);
        return result;
    }
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer waited;
    QObject::connect(&poll, &QTimer::timeout, &loop,
                     [&]
                     {
                         if (answered(result) || waited.elapsed() >= kOpenerWaitMs)
                             loop.quit();
                     });
    waited.start();
    poll.start(kOpenerPollMs);
    loop.exec();
    return result;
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

bool Shell::openFile(const QString& given)
{
    const QString path = Absolute(given);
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
    return WaitForOpener(status);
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
