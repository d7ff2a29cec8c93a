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

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <optional>

namespace ornivo
{
namespace
{

constexpr std::uint64_t kLowSpace = 20ull * 1024 * 1024;
constexpr int kJpegQuality = 90;
constexpr int kLeftMargin = 10;
constexpr int kPumpIntervalMs = 25; // about 40 event rounds a second
constexpr int kBandRows = 256;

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

// The picture, black lines on white, drawn a band of rows at a time as the encoder asks for
// them: a tall picture needs the memory of one band, not of the whole (a 2,000-line picture is
// about 100 million pixels), and no row is written twice. Every line that reaches into a band
// is drawn there, in the lines' order, at the same position relative to the picture, so the
// pixels are those of drawing the whole picture at once. Progress steps once a line, the first
// time the line is drawn.
class PictureBands
{
public:
    PictureBands(const QStringList& lines, const TPictureLayout& layout, PictureHost& host,
                 MessagePump& pump)
        : m_lines(lines)
        , m_layout(layout)
        , m_host(host)
        , m_pump(pump)
        , m_band(int(layout.width), kBandRows, QImage::Format_Grayscale8)
        , m_font(drawingFont(layout.fontHeight))
    {
        const QFontMetrics metrics(m_font);
        m_ascent = metrics.ascent();
        m_reach = metrics.height() + layout.fontHeight; // past any line's ink and background
    }
    bool Valid() const { return !m_band.isNull(); }

    // Row y of the picture; null when a stop was asked for.
    const uchar* Row(int y)
    {
        if (y < m_top || y >= m_top + kBandRows || m_top < 0)
        {
            m_top = y;
            if (!DrawBand())
            {
                m_top = -1;
                return nullptr;
            }
        }
        return m_band.constScanLine(y - m_top);
    }

private:
    bool DrawBand()
    {
        m_band.fill(255);
        QPainter painter(&m_band);
        painter.setFont(m_font);
        painter.setPen(Qt::black);
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(Qt::white);
        painter.translate(0, -m_top);
        const int height = int(m_layout.height);
        const double pitch = m_layout.fontHeight * 1.2;
        const auto count = m_lines.size();
        qsizetype i = std::max<qsizetype>(0, qsizetype((m_top - 10 - m_reach) / pitch));
        for (; i < count; ++i)
        {
            const int top = PictureLineTop(m_layout.fontHeight, int(i));
            if (top >= m_top + kBandRows)
                break;
            if (top + m_reach < m_top)
                continue;
            if (i >= m_stepped)
            {
                m_host.stepProgress();
                m_stepped = i + 1;
                if (m_host.stopRequested().load())
                    return false;
                m_pump.maybeRun();
            }
            painter.setClipRect(0, 0, m_layout.widthAtLine[size_t(i)], height);
            painter.drawText(kLeftMargin, top + m_ascent, m_lines[i]);
        }
        return true;
    }

    const QStringList& m_lines;
    const TPictureLayout& m_layout;
    PictureHost& m_host;
    MessagePump& m_pump;
    QImage m_band;
    QFont m_font;
    int m_ascent = 0;
    int m_reach = 0;
    int m_top = -1;          // the band's first row in the picture; -1: none drawn
    qsizetype m_stepped = 0; // lines whose progress was stepped
};

// Saves under the first free "(n)" name; a name that turns up while saving is skipped.
// Returns false when stopped while drawing or encoding.
bool savePicture(PictureBands& bands, const TPictureLayout& layout, const QString& resultsPath,
                 PictureHost& host, MessagePump& pump)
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
        const JpegResult r = WriteJpegFile(
            int(layout.width), int(layout.height), [&bands](int y) { return bands.Row(y); }, name,
            kJpegQuality, keepGoing);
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
    MessagePump pump(host);
    std::optional<PictureBands> bands;
    // The whole picture's size is still held against the memory, as when it was drawn at once.
    if (w > 0 && h > 0 && (avail == 0 || std::uint64_t(w) * std::uint64_t(h) < avail))
        bands.emplace(lines, layout, host, pump);
    if (!bands || !bands->Valid())
    {
        MessageDialog::error(
            QStringLiteral("Not enough memory to draw a picture of %1 x %2 pixels.").arg(w).arg(h));
        return;
    }
    savePicture(*bands, layout, resultsPath, host, pump);
    pump.run(); // pending messages run once more after the last line, as after any export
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
