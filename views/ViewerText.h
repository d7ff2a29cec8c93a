#pragma once
// Reading and writing the Results Viewer's text files, apart from the window so it can be tested.
#include <QString>

#include <memory>

namespace ornivo
{

// Decodes a text file's bytes with DecodeText (byte-order mark, else UTF-8, else Latin-1, so
// that no character is lost). Line breaks (CR LF, CR, LF) become LF;
// one final line break is dropped, since it ends the last line rather than starting a new one.
QString DecodeViewerText(const QByteArray& bytes);

// Reads a whole file as the viewer does (its pieces joined: the text DecodeViewerText gives);
// false with an error text when it cannot be read.
bool ReadViewerFile(const QString& fileName, QString& text, QString& error);

// One piece of a text on its way into the viewer. The first piece opens the text; an AtEnd
// piece holds the last lines and goes after everything in so far; every other piece goes
// between the pieces in so far and the AtEnd one. Joined in that order they are the text.
struct ViewerPiece
{
    QString Text;
    bool AtEnd = false;
};

// Cuts a text into the pieces the viewer shows: the first lines (at most FirstLines of them),
// then the last lines, then the lines between in order, each about PieceChars long. Pieces are
// cut where a line break starts when one is near, never inside a CR LF. A results file is read
// as it is cut, so the first and last lines show before the rest has been read.
class ViewerPieces
{
public:
    static constexpr int FirstLines = 500;              // more than any screen shows
    static constexpr qsizetype PieceChars = 256 * 1024; // a few thousand lines

    // A text already in memory, cut as it is (no line break is changed or dropped).
    static std::unique_ptr<ViewerPieces> FromText(const QString& text);
    // A text file, decoded as DecodeViewerText decodes it (the pieces joined equal it). Null
    // with an error text when it cannot be opened or read before the first piece.
    static std::unique_ptr<ViewerPieces> FromFile(const QString& fileName, QString& error);

    virtual ~ViewerPieces() = default;
    // The next piece; false when there are no more, with Error() set when a read failed.
    virtual bool Next(ViewerPiece& piece) = 0;
    virtual QString Error() const = 0;
};

// Writes the text as UTF-8 without a byte-order mark, each line ended by LF. The file is
// replaced atomically, so a failed write leaves the old file whole; false with an error text.
bool WriteViewerFile(const QString& fileName, const QString& text, QString& error);

// The name a Save through the dialog writes: the chosen name when its extension is ".txt" in any
// letter case, else the chosen name with ".txt" appended.
QString ViewerSaveName(const QString& chosen);

} // namespace ornivo
