// Time for a large listing to appear in the Results Viewer, and how long the window is held
// meanwhile: the first screen (SetLines returned and painted), the last line in (it is the
// text's last block: scrolled to the end and painted), the whole text in (the fill done), and
// the longest gap between two turns of the event loop, seen by a 5 ms timer; then the same text put in with one call, as a peer; then the
// same lines opened from a results file (File > Open, the read included).
// Usage: viewer_bench [lines] [runs]  (QT_QPA_PLATFORM=offscreen)
#include "platform/gui/Dialogs.h"
#include "views/Unit4.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace
{

// Times one filling of the viewer started by `put`: the first screen (put returned and painted),
// the last line (the fill done, scrolled to the end and painted), the longest gap between two
// turns of the event loop (a 5 ms timer), and the CPU time of both (wall time suffers when
// other work shares the cores; CPU time shows the viewer's own).
struct Filled
{
    long long First, FirstCpu, Last, Whole, Cpu, Longest;
};

Filled TimeFill(ornivo::TForm4& viewer, const QString& lastLine, const std::function<void()>& put)
{
    QElapsedTimer t, gap;
    qint64 longest = 0;
    QTimer ping;
    QObject::connect(&ping, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
    const std::clock_t cpu0 = std::clock();
    const auto cpuMs = [cpu0]
    { return static_cast<long long>((std::clock() - cpu0) * 1000 / CLOCKS_PER_SEC); };
    t.start();
    gap.start();
    ping.start(5);
    put();
    viewer.grab();
    Filled f{};
    f.First = t.elapsed();
    f.FirstCpu = cpuMs();
    while (viewer.RichEdit1->document()->lastBlock().text() != lastLine)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    viewer.RichEdit1->verticalScrollBar()->setValue(
        viewer.RichEdit1->verticalScrollBar()->maximum());
    viewer.grab();
    f.Last = t.elapsed();
    while (viewer.Loading())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    viewer.grab();
    f.Whole = t.elapsed();
    f.Longest = std::max(longest, gap.elapsed());
    f.Cpu = cpuMs();
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 300000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral(
                     "|   |-- some folder/file name number %1.txt    12,345 KB  2024-01-02 03:04")
                     .arg(i);

    const QString joined = lines.join(QLatin1Char('\n'));
    ornivo::TForm4 viewer;
    viewer.show();
    for (int run = 0; run < runs; ++run)
    {
        // The caller joins the lines; the viewer's own time from SetText on.
        const Filled f = TimeFill(viewer, lines.last(), [&] { viewer.SetText(joined); });
        const qint64 longest = f.Longest;
        std::printf("%d lines: first screen %lld ms (CPU %lld ms), last line %lld ms, whole %lld "
                    "ms (CPU %lld ms), longest hold %lld ms, blocks %d\n",
                    count, f.First, f.FirstCpu, f.Last, f.Whole, f.Cpu, f.Longest,
                    viewer.RichEdit1->blockCount());
        viewer.ViewerTextChanged = false;
        viewer.New1Click();

        // The peer, alternating with it: the whole text in one call, as the viewer once did.
        viewer.New1Click(); // empty, as a hidden viewer is
        QElapsedTimer t;
        t.start();
        viewer.RichEdit1->setUndoRedoEnabled(false);
        viewer.RichEdit1->setPlainText(joined);
        viewer.RichEdit1->setUndoRedoEnabled(true);
        viewer.RichEdit1->verticalScrollBar()->setValue(
            viewer.RichEdit1->verticalScrollBar()->maximum());
        viewer.grab();
        const qint64 whole = t.elapsed();
        std::printf("%d lines in one call: first screen = last line = hold %lld ms (x%.1f the "
                    "longest hold above)\n",
                    count, static_cast<long long>(whole),
                    double(whole) / double(std::max<qint64>(longest, 1)));
    }

    // Then as a user opens a results file: File > Open of the same lines as a UTF-16 file with
    // its byte-order mark, the file read included.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("results.txt"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        const QString text = QChar(0xFEFF) + lines.join(QStringLiteral("\r\n"));
        f.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    for (int run = 0; run < runs; ++run)
    {
        viewer.ViewerTextChanged = false;
        viewer.New1Click();
        ornivo::FileDialog::setNextFileName(path);
        const Filled f = TimeFill(viewer, lines.last(), [&] { viewer.Open1Click(); });
        std::printf("%d lines opened from a file: first screen %lld ms, last line %lld ms, whole "
                    "%lld ms, longest hold %lld ms, blocks %d\n",
                    count, f.First, f.Last, f.Whole, f.Longest, viewer.RichEdit1->blockCount());
    }
    return 0;
}
