// Times one build started from the main window (offscreen), for comparison with ornivo-list
// on the same tree and options: size and date shown, hidden and system files included.
//   ornivo-window-bench TREE OUT.txt
#include "app/OrnivoApp.h"
#include "app/Unit1.h"
#include "platform/Memory.h"
#include "platform/gui/Shell.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ornivo::platform::ReturnLargeFreedMemory();
    QApplication app(argc, argv);
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: ornivo-window-bench TREE OUT.txt\n");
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
    clock.start();
    w.SpeedButton1Click();
    std::printf("window build: %.3f s\n", clock.nsecsElapsed() / 1e9);
    return 0;
}
