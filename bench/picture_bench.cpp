// Times a whole picture export of a generated results file (default 2,000 lines) and counts how
// often the window would have been given its messages.
// Usage: picture_bench [lines] [folder] [copy-of-the-picture]
#include "platform/gui/Dialogs.h"
#include "views/PictureExport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace ornivo;

namespace
{

class BenchHost : public PictureHost
{
public:
    QString path;
    bool busy = false;
    int pumps = 0;
    qint64 longestGapMs = 0;
    QElapsedTimer sinceLastPump;
    std::atomic<bool> stop{false};

    QString resultsPathText() const override { return path; }
    bool building() const override { return busy; }
    void setBuilding(bool on) override { busy = on; }
    void setProgressMax(int) override {}
    void setProgressPosition(int) override {}
    void stepProgress() override {}
    void setStatusText(const QString&) override {}
    void setStopButton(bool, const QString&) override {}
    void processMessages() override
    {
        if (sinceLastPump.isValid())
            longestGapMs = std::max(longestGapMs, sinceLastPump.elapsed());
        sinceLastPump.start();
        ++pumps;
        QCoreApplication::processEvents();
    }
    std::atomic<bool>& stopRequested() override { return stop; }
    int screenDpi() const override { return 96; }
    void setBusyCursor(bool) override {}
    std::uint64_t availableDiskSpace(const QString&) const override { return 1ull << 40; }
};

// A results file shaped like a real listing: tree marks, names, sizes.
void writeResults(const QString& path, int lines)
{
    QString text = QStringLiteral("\uFEFF");
    for (int i = 0; i < lines; ++i)
    {
        text +=
            QStringLiteral("|   |-- holiday photo number %1 from the summer trip.jpg    %2 KB\r\n")
                .arg(i)
                .arg(i * 37 % 9000);
    }
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 2000;
    QTemporaryDir tmp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/picture-bench-XXXXXX"));
    BenchHost host;
    host.path = tmp.filePath(QStringLiteral("results.txt"));
    writeResults(host.path, lines);
    MessageDialog::keepLog(); // the boxes shown are counted below
    MessageDialog::setNextAnswer(MessageDialog::Yes);

    QElapsedTimer t;
    t.start();
    ExportPicture(host);
    const qint64 ms = t.elapsed();

    const QFileInfo jpg(host.path + QStringLiteral(".jpg"));
    std::printf(
        "lines=%d  time=%lld ms  pumps=%d  longest gap=%lld ms  jpeg=%lld bytes  messages=%zu\n",
        lines, static_cast<long long>(ms), host.pumps, static_cast<long long>(host.longestGapMs),
        static_cast<long long>(jpg.size()), MessageDialog::log().size() - 1);
    // Kept when asked, so two builds' pictures can be compared byte for byte.
    if (argc > 3)
    {
        QFile::remove(QString::fromLocal8Bit(argv[3]));
        QFile::copy(jpg.filePath(), QString::fromLocal8Bit(argv[3]));
    }
    return jpg.exists() ? 0 : 1;
}
