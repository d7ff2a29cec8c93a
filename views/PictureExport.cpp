#include "views/PictureExport.h"

#include "buildrun/ResultsFile.h"

#include "buildrun/BuildRun.h"
#include "platform/Memory.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WaitCursor.h"
#include "views/JpegWriter.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <climits>
#include <cmath>
#include <new>

namespace ornivo
{
namespace
{

constexpr std::uint64_t kLowSpace = 20ull * 1024 * 1024;
constexpr int kJpegQuality = 90;
constexpr int kLeftMargin = 10;
constexpr int kPumpIntervalMs = 25; // about 40 event rounds a second

const QString kStopHint = QStringLiteral("Stop exporting");
const QString kExitHint = QStringLiteral("Exit program");

// Steps into the exporting state and always back out of it, whatever ends the export.
class ExportingState
{
public:
    ExportingState(PictureHost& host, int progressMax)
        : m_host(host)
    {
        m_host.setBusyCursor(true);
        m_host.stopRequested().store(false);
        m_host.setBuilding(true);
        m_host.setProgressMax(progressMax);
        m_host.setProgressPosition(0);
        m_host.setStatusText(QStringLiteral("Exporting picture, please waiting..."));
        m_host.setStopButton(true, kStopHint);
    }
    ~ExportingState()
    {
        m_host.setBusyCursor(false);
        m_host.setStatusText(QString());
        m_host.setBuilding(false);
        m_host.setStopButton(false, kExitHint);
    }
    ExportingState(const ExportingState&) = delete;
    ExportingState& operator=(const ExportingState&) = delete;

private:
    PictureHost& m_host;
};

// Lets pending messages run at a bounded rate: always the first time, then every few dozen ms.
class MessagePump
{
public:
    explicit MessagePump(PictureHost& host)
        : m_host(host)
    {
    }
    void maybeRun()
    {
        if (m_timer.isValid() && m_timer.elapsed() < kPumpIntervalMs)
            return;
        run();
    }
    void run()
    {
        m_host.processMessages();
        m_timer.start();
    }

private:
    PictureHost& m_host;
    QElapsedTimer m_timer;
};

QFont drawingFont(int fontHeight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(fontHeight);
    return font;
}

bool isFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool nameTaken(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

// Draws the lines black on white. Returns false when stopped; the canvas is then of no use.
bool drawLines(QImage& canvas, const QStringList& lines, const TPictureLayout& layout,
               PictureHost& host, MessagePump& pump)
{
    QPainter painter(&canvas);
    painter.setFont(drawingFont(layout.fontHeight));
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
    const int ascent = painter.fontMetrics().ascent();
    const int height = canvas.height();
    for (qsizetype i = 0; i < lines.size(); ++i)
    {
        host.stepProgress();
        if (host.stopRequested().load())
            return false;
        pump.maybeRun();
        painter.setClipRect(0, 0, layout.widthAtLine[size_t(i)], height);
        painter.drawText(kLeftMargin, PictureLineTop(layout.fontHeight, int(i)) + ascent, lines[i]);
    }
    return true;
}

// Saves under the first free "(n)" name; a name that turns up while saving is skipped.
// Returns false when stopped while encoding.
bool savePicture(const QImage& canvas, const QString& resultsPath, PictureHost& host,
                 MessagePump& pump)
{
    const auto keepGoing = [&]
    {
        pump.maybeRun();
        return !host.stopRequested().load();
    };
    int n = 0;
    QString name = FreePictureFileName(resultsPath, &n);
    for (;;)
    {
        const JpegResult r = WriteJpegFile(canvas, name, kJpegQuality, keepGoing);
        if (r.ok)
            return true;
        if (r.cancelled)
            return false;
        if (!r.exists)
        {
            MessageDialog::error(r.error);
            return true;
        }
        ++n;
        while (nameTaken(PictureFileName(resultsPath, n)))
            ++n;
        name = PictureFileName(resultsPath, n);
    }
}

// Steps 7 to 10 inside the exporting state.
void exportPicture(PictureHost& host, const QString& resultsPath, const QStringList& lines,
                   const TPictureLayout& layout)
{
    const int w = int(layout.width);
    const int h = int(layout.height);
    const std::uint64_t avail = platform::AvailableMemory();
    QImage canvas;
    if (avail == 0 || std::uint64_t(w) * std::uint64_t(h) < avail)
    {
        canvas = QImage(w, h, QImage::Format_Grayscale8);
    }
    if (canvas.isNull())
    {
        MessageDialog::error(
            QStringLiteral("Not enough memory to draw a picture of %1 x %2 pixels.").arg(w).arg(h));
        return;
    }
    canvas.fill(255);
    MessagePump pump(host);
    bool finished = drawLines(canvas, lines, layout, host, pump);
    pump.run();
    if (!finished || host.stopRequested().load())
        return;
    savePicture(canvas, resultsPath, host, pump);
}

} // namespace

void PictureHost::setBusyCursor(bool busy)
{
    WaitCursor::Show(busy);
}

std::uint64_t PictureHost::availableDiskSpace(const QString& path) const
{
    return AvailableDiskSpace(path);
}

int PictureFontHeight(int dpi)
{
    return int(std::lround(20.0 * dpi / 72.0));
}

int PictureLineTop(int fontHeight, int line)
{
    return int(std::trunc(fontHeight * 1.2 * line + 10));
}

TPictureLayout LayoutPicture(const QStringList& lines, int fontHeight)
{
    TPictureLayout layout;
    layout.fontHeight = fontHeight;
    const double n = double(lines.size());
    layout.height = std::trunc(fontHeight * (n * 1.2) + 20);
    layout.progressMax = int(std::min(std::trunc(n * 1.2), double(INT_MAX)));
    layout.widthAtLine.reserve(size_t(lines.size()));
    double factor = 0.6;
    qsizetype longest = 0;
    for (const QString& line : lines)
    {
        const qsizetype len = line.size();
        if (len > 100)
            factor = 0.55;
        const double estimate = double(len * fontHeight) * factor;
        if (len > longest && estimate > layout.width)
        {
            layout.width = std::trunc(estimate);
            longest = len;
        }
        layout.widthAtLine.push_back(int(std::min(layout.width, double(INT_MAX))));
    }
    return layout;
}

QString PictureFileName(const QString& resultsPath, int n)
{
    if (n <= 0)
        return resultsPath + QStringLiteral(".jpg");
    return resultsPath + QLatin1Char('(') + QString::number(n) + QStringLiteral(").jpg");
}

QString FreePictureFileName(const QString& resultsPath, int* n)
{
    int i = 0;
    while (nameTaken(PictureFileName(resultsPath, i)))
        ++i;
    if (n)
        *n = i;
    return PictureFileName(resultsPath, i);
}

// The results file is read like the Append merge reads it (DecodeText).
bool LoadTextLines(const QString& path, QStringList& lines, QString& error)
{
    QString reason;
    if (!ReadTextLines(path, &lines, &reason))
    {
        error = QStringLiteral("Cannot read file \"%1\". %2").arg(path, reason);
        return false;
    }
    return true;
}

void ExportPicture(PictureHost& host)
{
    if (host.building())
        return;
    const QString resultsPath = host.resultsPathText();
    if (host.availableDiskSpace(resultsPath) < kLowSpace
        && MessageDialog::question(
               QStringLiteral(
                   "The available disk space to save the pic is less than 20MB, continue?"),
               QStringLiteral("Low Space Confirmation"))
               != MessageDialog::Yes)
    {
        host.focusResultsPath();
        return;
    }
    if (!isFile(resultsPath))
    {
        MessageDialog::information(QStringLiteral("The original file does not exist!"));
        return;
    }
    QStringList lines;
    QString error;
    if (!LoadTextLines(resultsPath, lines, error))
    {
        MessageDialog::error(error);
        return;
    }
    const TPictureLayout layout = LayoutPicture(lines, PictureFontHeight(host.screenDpi()));
    // The encoder refuses more than 65,500 pixels a side; say so before allocating anything.
    if (layout.height > kJpegMaxSide)
    {
        MessageDialog::information(
            QStringLiteral("The results file has too many lines to export as one picture!"));
        return;
    }
    if (layout.width > kJpegMaxSide)
    {
        MessageDialog::information(
            QStringLiteral("The results file has too long a line to export as one picture!"));
        return;
    }
    if (MessageDialog::question(
            QStringLiteral("Do you want to export a picture of the results file?"),
            QStringLiteral("Confirmation"))
        != MessageDialog::Yes)
    {
        return;
    }
    ExportingState state(host, layout.progressMax);
    try
    {
        exportPicture(host, resultsPath, lines, layout);
    }
    catch (const std::bad_alloc&)
    {
        MessageDialog::error(QStringLiteral("Not enough memory to export the picture."));
    }
}

} // namespace ornivo
