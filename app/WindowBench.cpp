// Times one build started from the main window (offscreen), for comparison with ornivo-list
// on the same tree and options: size and date shown, hidden and system files included.
//   ornivo-window-bench TREE OUT.txt [STOP_AFTER_MS]
// Also reports the longest time the window went without serving a 10 ms timer during the
// build. With STOP_AFTER_MS the Stop button is pressed (and its question answered Yes) that
// long after Build, and the time from the press to the end of the build is reported.
#include "app/OrnivoApp.h"
#include "app/Unit1.h"
#include "platform/Memory.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Shell.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ornivo::platform::ReturnLargeFreedMemory();
    QApplication app(argc, argv);
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: ornivo-window-bench TREE OUT.txt [STOP_AFTER_MS]\n");
        return 2;
    }
    QTemporaryDir config;
    ornivo::Shell::setRecording(true);
    ornivo::TOrnivoApp ornivo({}, config.filePath(QStringLiteral("Ornivo.reg")));
    ornivo::TForm1& w = ornivo.Form1();
    w.Timer1Timer();
    w.show();
    w.ComboBox3->setEditText(QString::fromLocal8Bit(argv[1]));
    w.ComboBox4->setEditText(QString::fromLocal8Bit(argv[2]));
    w.CheckBox4->setChecked(true);
    w.CheckBox7->setChecked(true);
    w.CheckBox15->setChecked(false);
    w.CheckBox16->setChecked(false);
    QFile::remove(QString::fromLocal8Bit(argv[2]));
    QElapsedTimer clock;
    qint64 lastPing = 0, longestGap = 0, stopPressed = -1;
    QTimer ping;
    QObject::connect(&ping, &QTimer::timeout,
                     [&]
                     {
                         longestGap = std::max(longestGap, clock.elapsed() - lastPing);
                         lastPing = clock.elapsed();
                     });
    ping.start(10);
    QTimer stop;
    stop.setSingleShot(true);
    if (argc > 3)
    {
        QObject::connect(&stop, &QTimer::timeout,
                         [&]
                         {
                             stopPressed = clock.nsecsElapsed();
                             ornivo::MessageDialog::setNextAnswer(ornivo::MessageDialog::Yes);
                             w.SpeedButton2Click();
                         });
        stop.start(std::atoi(argv[3]));
    }
    clock.start();
    w.SpeedButton1Click();
    const qint64 end = clock.nsecsElapsed();
    std::printf("window build: %.3f s\n", end / 1e9);
    std::printf("longest gap: %lld ms\n", static_cast<long long>(longestGap));
    if (stopPressed >= 0)
        std::printf("stop answered: %.3f s\n", (end - stopPressed) / 1e9);
    else if (argc > 3)
        std::printf("stop answered: not pressed (the build ended first)\n");
    return 0;
}
