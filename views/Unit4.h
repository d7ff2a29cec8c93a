#pragma once
// TForm4 (Unit4): the Results Viewer window.
// The Results Viewer: a small plain-text editor that shows a build's lines and can edit,
// save, open and start over. One window for the life of the process; closing only hides it.
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QPlainTextEdit;
class QTimer;

namespace ornivo
{

class TForm4 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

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
    // screen at once, the rest from a timer. Loading() is true until the last piece is in; the
    // text stays read-only until then. FinishLoading() puts the rest in now (Save does).
    bool Loading() const { return m_fillAt >= 0; }
    void FinishLoading();
    static constexpr int kFirstPieceLines = 500; // more than any screen shows
    static constexpr int kSliceMs = 40;          // the longest the window is held per piece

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
    void ReplaceText(const QString& text);
    void FillSlice(qint64 budgetMs); // puts pieces of the rest in for about budgetMs
    void StopLoading();
    // The control's modification state as the user's edits leave it: set by an edit (undo
    // included) and cleared only when the whole text is replaced. QTextDocument alone would
    // drop it when undo returns to the loaded text.
    bool m_modified = false;
    QString m_rest;          // the text still to go in, from m_fillAt
    qsizetype m_fillAt = -1; // -1: nothing left to load
    bool m_filling = false;  // a piece is going in: no user edit, no change to the flags
    QTimer* m_fillTimer = nullptr;
};

} // namespace ornivo
