#pragma once
// Picture export: the results file's text drawn black on white and saved as a JPEG beside it.
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <vector>

namespace ornivo
{

// What the export needs of the main window. It shares Building, StopRequested, the progress
// bar, the status line and the Exit/Stop button with the Build run.
class PictureHost
{
public:
    virtual ~PictureHost() = default;
    virtual QString resultsPathText() const = 0; // ComboBox4's text read as a path
    virtual bool building() const = 0;
    virtual void setBuilding(bool on) = 0; // progress bar visible
    virtual void setProgressMax(int max) = 0;
    virtual void setProgressPosition(int pos) = 0;
    virtual void stepProgress() = 0;
    virtual void setStatusText(const QString& text) = 0;            // Label10
    virtual void setStopButton(bool stop, const QString& hint) = 0; // "Stop"/"Exit" + hint
    virtual void processMessages() = 0;
    virtual std::atomic<bool>& stopRequested() = 0;
    virtual int screenDpi() const = 0; // real dots per inch (DesignScale::ScreenDpi)

    // Optional hooks with working defaults.
    virtual void focusResultsPath() {}                                   // ComboBox4 gets the focus
    virtual void setBusyCursor(bool busy);                               // hourglass / default
    virtual std::uint64_t availableDiskSpace(const QString& path) const; // AvailableDiskSpace
};

// The whole export command of the picture button.
void ExportPicture(PictureHost& host);

// ---- The picture's geometry, free of any drawing ----

// Pixel height of the 20-point drawing font on a screen of the given real dots per inch.
int PictureFontHeight(int dpi);

// Canvas size and, per line, the canvas width at the moment that line is drawn (the canvas
// only widens, and a line is cut at the width it was drawn on).
struct TPictureLayout
{
    int fontHeight = 0;
    double height = 0;  // pixels; may exceed what an int or the encoder can hold
    double width = 500; // final width
    std::vector<int> widthAtLine;
    int progressMax = 0;
};
TPictureLayout LayoutPicture(const QStringList& lines, int fontHeight);
int PictureLineTop(int fontHeight, int line);

// The picture's name beside resultsPath: resultsPath + ".jpg", else "(n).jpg" with the first
// free n from 1 up.
QString PictureFileName(const QString& resultsPath, int n = 0);
QString FreePictureFileName(const QString& resultsPath, int* n = nullptr);

// Lines of a text file the way a string list loads them: decoded by DecodeText (byte-order mark,
// else UTF-8, else Latin-1), CR LF, LF and CR all end a line, a final line break adds no empty
// line.
bool LoadTextLines(const QString& path, QStringList& lines, QString& error);

} // namespace ornivo
