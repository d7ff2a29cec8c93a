// Opening a file through the desktop's opener while the opener stays running (as it does on a
// plain window manager): the windows keep being served during the wait.
#include "platform/gui/Shell.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace ornivo;

class OpenerWaitTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QByteArray m_path;

    // An xdg-open that answers with `status` after `seconds`, alone on PATH.
    void fakeOpener(const char* seconds, int status)
    {
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        QVERIFY(!sleep.isEmpty());
        QFile f(m_dir.filePath(QStringLiteral("xdg-open")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + sleep.toUtf8() + " " + seconds + "\nexit "
                + QByteArray::number(status) + "\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        qputenv("PATH", m_dir.path().toUtf8());
    }

private Q_SLOTS:
    void initTestCase() { m_path = qgetenv("PATH"); }
    void cleanup() { qputenv("PATH", m_path); }

    // The answer is the opener's, and timers run while it is awaited, whether it stays past
    // the wait (taken as started) or fails within it.
    void eventsRunWhileTheOpenerIsAwaited_data()
    {
        QTest::addColumn<QByteArray>("seconds");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("opened");
        QTest::newRow("stays running") << QByteArray("3") << 0 << true;
        QTest::newRow("fails soon") << QByteArray("0.3") << 3 << false;
    }
    void eventsRunWhileTheOpenerIsAwaited()
    {
        QFETCH(QByteArray, seconds);
        QFETCH(int, status);
        QFETCH(bool, opened);
        fakeOpener(seconds.constData(), status);
        int ticks = 0;
        QTimer ping;
        connect(&ping, &QTimer::timeout, this, [&] { ++ticks; });
        ping.start(10);
        const bool answer = Shell::openFile(m_dir.filePath(QStringLiteral("list.txt")));
        const int during = ticks;
        ping.stop();
        QCOMPARE(answer, opened);
        QVERIFY2(during >= 5, qPrintable(QStringLiteral("%1 ticks while waiting").arg(during)));
    }
};

QTEST_MAIN(OpenerWaitTest)
#include "OpenerWaitTest.moc"
