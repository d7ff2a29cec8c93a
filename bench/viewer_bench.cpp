// Time for a large listing to appear in the Results Viewer: fill, show, paint, and scroll to
// the end. Usage: viewer_bench [lines]   (QT_QPA_PLATFORM=offscreen works)
#include "views/Unit4.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <cstdio>
#include <ctime>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 300000;
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral(
                     "|   |-- some folder/file name number %1.txt    12,345 KB  2024-01-02 03:04")
                     .arg(i);

    ornivo::TForm4 viewer;
    // Wall time suffers when other work shares the cores; CPU time shows the viewer's own cost.
    QElapsedTimer t;
    t.start();
    const std::clock_t cpu0 = std::clock();
    viewer.SetLines(lines);
    const qint64 fill = t.elapsed();
    viewer.show();
    QApplication::processEvents();
    viewer.RichEdit1->verticalScrollBar()->setValue(
        viewer.RichEdit1->verticalScrollBar()->maximum());
    viewer.grab();
    const qint64 shown = t.elapsed();
    const long long cpu = static_cast<long long>((std::clock() - cpu0) * 1000 / CLOCKS_PER_SEC);
    std::printf(
        "%d lines: SetLines %lld ms, shown and scrolled to end %lld ms (CPU %lld ms), blocks %d\n",
        count, static_cast<long long>(fill), static_cast<long long>(shown), cpu,
        viewer.RichEdit1->blockCount());
    return 0;
}
