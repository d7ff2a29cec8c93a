#include "views/Unit4.h"

#include "base/PathTerms.h"
#include "base/ThreadPool.h"
#include "platform/gui/DesignScale.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WaitCursor.h"
#include "platform/gui/WindowPlacement.h"
#include "views/ViewerText.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace ornivo
{
namespace
{

const char* const kFilter = "Text file(*.txt);;All files(*)";

} // namespace

TForm4::TForm4(QWidget* parent)
    : QMainWindow(parent)
{
    const DesignScale px(96, this);
    setWindowTitle(QStringLiteral("Results Viewer"));
    setFont(px.font(10));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(px(2), px(2), px(2), px(2));
    RichEdit1 = new QPlainTextEdit(central);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setAccessibleName(QStringLiteral("Results"));
    RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setFont(px.font(11));
    RichEdit1->installEventFilter(this);
    // Tab moves the focus as in every other window; Ctrl+Tab puts a tab in the text.
    RichEdit1->setTabChangesFocus(true);
    layout->addWidget(RichEdit1);
    setCentralWidget(central);
    BuildMenu();

    connect(RichEdit1, &QPlainTextEdit::textChanged, this,
            [this]
            {
                if (!m_filling)
                    ViewerTextChanged = true;
            });
    connect(RichEdit1->document(), &QTextDocument::modificationChanged, this,
            [this](bool on)
            {
                if (on && !m_filling)
                    m_modified = true;
            });
    m_fillTimer = new QTimer(this);
    m_fillTimer->setInterval(0);
    m_fillTimer->setSingleShot(true);
    connect(m_fillTimer, &QTimer::timeout, this, [this] { FillSlice(kSliceMs); });
    resize(px.size(721, 514) + QSize(0, menuBar()->sizeHint().height()));
    // At the centre of the screen when first shown; resizable, so it stays where the user puts it.
    CentreWhenShown(
        this, [this] { return DesktopArea(this); }, false);
}

void TForm4::BuildMenu()
{
    // Mnemonics: Alt+F and Alt+A open the menus instead of typing into the text.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    New1 = file->addAction(QStringLiteral("New"), this, &TForm4::New1Click);
    Open1 = file->addAction(QStringLiteral("Open"), this, &TForm4::Open1Click);
    Save1 = file->addAction(QStringLiteral("Save"), this, &TForm4::Save1Click);
    Exit1 = file->addAction(QStringLiteral("Exit"), this, &TForm4::Exit1Click);
    About1 = menuBar()->addAction(QStringLiteral("&About"), this, &TForm4::About1Click);
}

bool TForm4::HasUnsavedChanges() const
{
    return ViewerTextChanged && m_modified;
}

TForm4::~TForm4()
{
    StopLoading(); // no reader may outlive the window it fills
}

void TForm4::SetLines(const QStringList& lines)
{
    SetText(lines.join(QLatin1Char('\n')));
}

void TForm4::SetText(const QString& text)
{
    ReplaceText(text);
    ViewerFileName.clear();
}

// Pieces cut on a pool thread, handed to the window through a queue.
struct TForm4::Loader
{
    std::mutex Mutex;
    std::condition_variable Changed;
    std::deque<ViewerPiece> Pieces;
    bool Done = false; // no piece will follow those queued
    QString Error;     // why the load ended early
    bool Cancelled = false;
    bool Inline = false;        // cut on the window's thread, which takes nothing meanwhile
    std::function<void()> Wake; // asks the window's thread to take what is queued
    TaskGroup Worker;           // last, so it is waited for before the rest goes

    // Pieces read ahead of the window at most: a file much larger than memory allows for twice
    // is not read into the queue faster than the text takes it.
    static constexpr std::size_t kAhead = 8;

    // From the cutting thread: false when the window wants no more.
    bool Give(ViewerPiece&& piece)
    {
        bool wake = false;
        {
            std::unique_lock lock(Mutex);
            Changed.wait(lock, [this] { return Inline || Pieces.size() < kAhead || Cancelled; });
            if (Cancelled)
                return false;
            wake = Pieces.empty();
            Pieces.push_back(std::move(piece));
            Changed.notify_all();
        }
        if (wake)
            Wake();
        return true;
    }
    void End(const QString& error)
    {
        {
            const std::lock_guard lock(Mutex);
            Done = true;
            Error = error;
            Changed.notify_all();
        }
        Wake();
    }
    enum class Taken
    {
        Piece, // one is in `piece`
        Later, // none queued yet: the next one wakes the window
        Ended  // none will come
    };
    // The next piece queued; with `wait`, waits for one or the end.
    Taken Take(ViewerPiece& piece, bool wait = false)
    {
        std::unique_lock lock(Mutex);
        if (wait)
            Changed.wait(lock, [this] { return !Pieces.empty() || Done; });
        if (Pieces.empty())
            return Done ? Taken::Ended : Taken::Later;
        piece = std::move(Pieces.front());
        Pieces.pop_front();
        Changed.notify_all(); // room for the cutting thread
        return Taken::Piece;
    }
    void Cancel()
    {
        const std::lock_guard lock(Mutex);
        Cancelled = true;
        Changed.notify_all();
    }
};

void TForm4::StartLoader(std::function<void(Loader&)> cut)
{
    m_loader = std::make_unique<Loader>();
    Loader& loader = *m_loader;
    // Queued to the window's thread; dropped by Qt if the window is gone by then.
    loader.Wake = [this]
    {
        QMetaObject::invokeMethod(
            this, [this] { m_fillTimer->start(); }, Qt::QueuedConnection);
    };
    const auto run = [&loader, cut = std::move(cut)] { cut(loader); };
    if (!loader.Worker.TryRun(run))
    {
        loader.Inline = true;
        run();
    }
}

// Without undo history, so undo cannot step back into the previous text. The first piece goes
// in at once; a long text's rest follows, cut on a pool thread and put in from a timer in
// slices of at most kSliceMs, so the window answers while hundreds of thousands of lines fill.
void TForm4::ReplaceText(const QString& text)
{
    StopLoading();
    std::shared_ptr<ViewerPieces> pieces = ViewerPieces::FromText(text);
    ViewerPiece first, second;
    pieces->Next(first);
    // A text of one piece is in and editable before this returns.
    const bool more = pieces->Next(second);
    PutFirstPiece(first.Text);
    if (!more)
    {
        EndFill();
        return;
    }
    StartLoader(
        [pieces, second = std::move(second)](Loader& loader) mutable
        {
            ViewerPiece piece = std::move(second);
            do
            {
                if (!loader.Give(std::move(piece)))
                    break;
            } while (pieces->Next(piece));
            loader.End(QString());
        });
    m_fillTimer->start();
}

void TForm4::PutFirstPiece(const QString& text)
{
    RichEdit1->setUndoRedoEnabled(false);
    RichEdit1->setPlainText(text);
    RichEdit1->setReadOnly(true);
    m_fillCursor = QTextCursor(RichEdit1->document());
    m_fillCursor.movePosition(QTextCursor::End);
    m_modified = RichEdit1->document()->isModified();
}

void TForm4::PutPiece(ViewerPiece& piece)
{
    QTextDocument* doc = RichEdit1->document();
    if (piece.AtEnd)
    {
        const int between = m_fillCursor.position();
        QTextCursor end(doc);
        end.movePosition(QTextCursor::End);
        end.insertText(piece.Text);
        m_fillCursor.setPosition(between);
        return;
    }
    // Lines going in above the first line shown would push what the user looks at down:
    // the view moves with them (lines do not wrap, so one block is one step of the bar).
    QScrollBar* bar = RichEdit1->verticalScrollBar();
    const int top = bar->value();
    const bool below = top > m_fillCursor.blockNumber();
    const int blocks = doc->blockCount();
    m_fillCursor.insertText(piece.Text);
    if (below)
        bar->setValue(top + doc->blockCount() - blocks);
}

bool TForm4::FillSlice(qint64 budgetMs)
{
    if (!m_loader)
        return true;
    QElapsedTimer clock;
    clock.start();
    bool ended = false;
    m_filling = true;
    for (;;)
    {
        ViewerPiece piece;
        const Loader::Taken taken = m_loader->Take(piece, budgetMs < 0);
        if (taken != Loader::Taken::Piece)
        {
            ended = taken == Loader::Taken::Ended;
            break;
        }
        PutPiece(piece);
        if (budgetMs >= 0 && clock.elapsed() >= budgetMs)
        {
            m_fillTimer->start(); // more may be queued: the next slice after the window's events
            break;
        }
    }
    RichEdit1->document()->setModified(false);
    m_filling = false;
    if (!ended)
        return true;
    const QString error = m_loader->Error;
    StopLoading();
    if (error.isEmpty())
        return true;
    // Part of a file is no copy of it: a Save must not write it over the file.
    ReplaceText(QString());
    ViewerFileName.clear();
    ViewerTextChanged = false;
    MessageDialog::error(error);
    return false;
}

bool TForm4::FinishLoading()
{
    return FillSlice(-1);
}

void TForm4::StopLoading()
{
    if (!m_loader)
        return;
    m_fillTimer->stop();
    m_loader->Cancel();
    m_loader.reset(); // waits for the cutting thread, which stops at its next piece
    EndFill();
}

void TForm4::EndFill()
{
    m_fillCursor = QTextCursor();
    RichEdit1->setReadOnly(false);
    RichEdit1->setUndoRedoEnabled(true);
}

bool TForm4::AskToSave()
{
    if (!HasUnsavedChanges())
        return true;
    const auto answer = MessageDialog::questionYesNoCancel(
        QStringLiteral("Do you want to save the text?"), QStringLiteral("Confirmation"));
    if (answer == MessageDialog::Cancel)
        return false;
    if (answer == MessageDialog::Yes)
        Save1Click();
    else
        ViewerTextChanged = false;
    return !ViewerTextChanged;
}

bool TForm4::WriteTo(const QString& fileName)
{
    if (!FinishLoading()) // the whole text is saved, not the part shown so far
        return false;
    // The raw text keeps no-break spaces, which the plain-text export would turn into blanks.
    QString text = RichEdit1->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QString error;
    if (WriteViewerFile(fileName, text, error))
        return true;
    MessageDialog::error(error);
    return false;
}

void TForm4::Save1Click()
{
    if (!ViewerFileName.isEmpty())
    {
        if (WriteTo(ViewerFileName))
            ViewerTextChanged = false;
        return;
    }
    const QString chosen =
        FileDialog::getSaveFileName(this, QString(), QLatin1String(kFilter), QString());
    if (chosen.isEmpty())
        return;
    const QString target = ViewerSaveName(chosen);
    // The dialog's overwrite question was about the name as chosen, not the one written.
    if (target != chosen && QFileInfo::exists(target)
        && MessageDialog::question(
               QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(target),
               QStringLiteral("Replace Confirmation"), false)
               != MessageDialog::Yes)
        return;
    if (!WriteTo(target))
        return;
    ViewerTextChanged = false;
    ViewerFileName = target;
    if (OnLastSavePath)
        OnLastSavePath(ExtractFilePath(chosen));
}

void TForm4::New1Click()
{
    if (!AskToSave())
        return;
    ReplaceText(QString());
    ViewerFileName.clear();
    ViewerTextChanged = false;
}

void TForm4::Open1Click()
{
    if (!AskToSave())
        return;
    const QString chosen = FileDialog::getOpenFileName(this, QString(), QLatin1String(kFilter));
    if (chosen.isEmpty())
        return;
    StopLoading();
    {
        WaitCursor wait;
        // The file is opened, read and decoded on a pool thread while the window is painted
        // and its timers run (input waits, so nothing here is re-entered); a UTF-16 results
        // file shows its first and last lines before the rest has been read.
        StartLoader(
            [chosen](Loader& loader)
            {
                QString error;
                const auto pieces = ViewerPieces::FromFile(chosen, error);
                ViewerPiece piece;
                while (pieces && pieces->Next(piece) && loader.Give(std::move(piece)))
                    ;
                loader.End(pieces ? pieces->Error() : error);
            });
        WaitForFirstPiece();
    }
    ViewerPiece first;
    if (m_loader->Take(first) != Loader::Taken::Piece)
    {
        // A file that cannot be read leaves the text and its file name as they were.
        const QString error = m_loader->Error;
        m_loader.reset();
        MessageDialog::error(error);
        return;
    }
    ViewerFileName = chosen;
    PutFirstPiece(first.Text);
    FillSlice(kSliceMs); // the last lines at once, and all of a short file
}

void TForm4::WaitForFirstPiece()
{
    for (;;)
    {
        {
            std::unique_lock lock(m_loader->Mutex);
            // The first two pieces, or the end: a short file is then whole at once.
            if (m_loader->Changed.wait_for(
                    lock, std::chrono::milliseconds(5),
                    [this] { return m_loader->Pieces.size() >= 2 || m_loader->Done; }))
                return;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void TForm4::Exit1Click()
{
    close();
}

void TForm4::About1Click()
{
    if (OnAbout)
        OnAbout();
}

void TForm4::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return; // a restore from the task bar is no new showing
    ViewerFileName.clear();
    ViewerTextChanged = true;
}

void TForm4::closeEvent(QCloseEvent* event)
{
    if (!AskToSave())
    {
        event->ignore();
        return;
    }
    event->accept();
    ReplaceText(QString()); // a hidden viewer holds no text
}

// Enter alone does not break a line; Ctrl+Enter does. Ctrl+Tab puts a tab in (Tab moves the
// focus). A letter with Alt that opens no menu types nothing: only text keys edit.
bool TForm4::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != RichEdit1 || event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Tab && mods == Qt::ControlModifier)
    {
        if (!RichEdit1->isReadOnly())
            RichEdit1->textCursor().insertText(QStringLiteral("\t"));
        return true;
    }
    if ((mods & (Qt::AltModifier | Qt::MetaModifier)) && !(mods & Qt::ControlModifier)
        && !key->text().isEmpty())
        return true;
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return QMainWindow::eventFilter(watched, event);
    if ((key->modifiers() & Qt::ControlModifier) && !RichEdit1->isReadOnly())
        RichEdit1->textCursor().insertBlock();
    return true;
}

} // namespace ornivo
