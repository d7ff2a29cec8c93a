// Time for a large listing to appear in the Results Viewer: fill, show, paint, and scroll to
// the end. Usage: viewer_bench [lines]   (QT_QPA_PLATFORM=offscreen works)
#include "views/Unit4.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 300000;
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("|   |-- some folder/file name number %1.txt    12,345 KB  2024-01-02 03:04").arg(i);

    ornivo::TForm4 viewer;
    QElapsedTimer t;
    t.start();
    viewer.SetLines(lines);
    const qint64 fill = t.elapsed();
    viewer.show();
    QApplication::processEvents();
    viewer.RichEdit1->verticalScrollBar()->setValue(viewer.RichEdit1->verticalScrollBar()->maximum());
    viewer.grab();
    const qint64 shown = t.elapsed();
    std::printf("%d lines: SetLines %lld ms, shown and scrolled to end %lld ms, blocks %d\n", count,
                (long long)fill, (long long)shown, viewer.RichEdit1->blockCount());
    return 0;
}
