#pragma once
// TForm4 (Unit4): the Results Viewer window.
// The Results Viewer: a small plain-text editor that shows a build's lines and can edit,
// save, open and start over. One window for the life of the process; closing only hides it.
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <functional>
#include <memory>

class QAction;
class QPlainTextEdit;
class QTimer;

namespace ornivo
{
struct ViewerPiece;

class TForm4 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);
    ~TForm4() override;

    // Replaces the whole text (unsaved edits included) and forgets the file; does not show.
    void SetLines(const QStringList& lines);
    // The same with the lines already joined by "\n".
    void SetText(const QString& text);

    // Called by a Save through the dialog with the saved file's folder, ending in "/".
    std::function<void(const QString& folder)> OnLastSavePath;
    // The About menu item: the main window presses its About button.
    std::function<void()> OnAbout;

    QString ViewerFileName;         // file the text belongs to; empty when it has none yet
    bool ViewerTextChanged = false; // set on show and on every change of the text

    // The text has unsaved changes only when the control was edited and not saved since.
    bool HasUnsavedChanges() const;

    // A long text goes in piece by piece while the window keeps serving its events: the first
    // screen at once, then the last lines, then the lines between, cut and read on a pool
    // thread. Loading() is true until the last piece is in; the text stays read-only until
    // then. FinishLoading() puts the rest in now (Save does); false when the file being read
    // failed (the error has been shown and the text emptied).
    bool Loading() const { return m_loader != nullptr; }
    bool FinishLoading();
    static constexpr int kSliceMs = 40; // the longest the window is held per slice of pieces

    void New1Click();
    void Open1Click();
    void Save1Click();
    void Exit1Click();
    void About1Click();

    QPlainTextEdit* RichEdit1 = nullptr;
    QAction* New1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* About1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    bool AskToSave(); // the save question; true when the calling command may go on
    bool WriteTo(const QString& fileName);
    struct Loader;
    void ReplaceText(const QString& text);
    // Starts a loader whose pieces come from `cut`, run on a pool thread (here when none is free).
    void StartLoader(std::function<void(Loader&)> cut);
    // Waits, serving the window's events, until the first piece is there or the load ended.
    void WaitForFirstPiece();
    void PutFirstPiece(const QString& text);
    void PutPiece(ViewerPiece& piece);
    // Puts pieces in for about budgetMs (all of them when negative); false when the load failed.
    bool FillSlice(qint64 budgetMs);
    void StopLoading();
    void EndFill(); // the text editable again, with undo
    // The control's modification state as the user's edits leave it: set by an edit (undo
    // included) and cleared only when the whole text is replaced. QTextDocument alone would
    // drop it when undo returns to the loaded text.
    bool m_modified = false;
    std::unique_ptr<Loader> m_loader; // null: nothing left to load
    QTextCursor m_fillCursor;         // where the pieces between go: before the last piece
    bool m_filling = false;           // a piece is going in: no user edit, no change to the flags
    QTimer* m_fillTimer = nullptr;
};

} // namespace ornivo
