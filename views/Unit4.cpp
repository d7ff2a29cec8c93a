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
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>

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

void TForm4::SetLines(const QStringList& lines)
{
    SetText(lines.join(QLatin1Char('\n')));
}

void TForm4::SetText(const QString& text)
{
    ReplaceText(text);
    ViewerFileName.clear();
}

// Without undo history, so undo cannot step back into the previous text. The first piece goes
// in at once; a long text's rest follows from a timer in slices of at most kSliceMs, so the
// window answers while a listing of hundreds of thousands of lines fills.
void TForm4::ReplaceText(const QString& text)
{
    StopLoading();
    qsizetype cut = -1; // the line break after the first piece; -1 when the text is short
    for (int line = 0; line < kFirstPieceLines; ++line)
        if ((cut = text.indexOf(QLatin1Char('\n'), cut + 1)) < 0)
            break;
    RichEdit1->setUndoRedoEnabled(false);
    if (cut < 0)
    {
        RichEdit1->setPlainText(text);
        RichEdit1->setUndoRedoEnabled(true);
    }
    else
    {
        RichEdit1->setPlainText(text.left(cut));
        m_rest = text;
        m_fillAt = cut; // at the line break that starts the next piece
        RichEdit1->setReadOnly(true);
        m_fillTimer->start();
    }
    m_modified = RichEdit1->document()->isModified();
}

void TForm4::FillSlice(qint64 budgetMs)
{
    if (m_fillAt < 0)
        return;
    // Pieces of a few thousand lines: large enough that the per-insert cost is small, small
    // enough that one never holds the window for long.
    constexpr qsizetype kPieceChars = 256 * 1024;
    QElapsedTimer clock;
    clock.start();
    QTextCursor end(RichEdit1->document());
    end.movePosition(QTextCursor::End);
    m_filling = true;
    while (m_fillAt < m_rest.size() && (budgetMs < 0 || clock.elapsed() < budgetMs))
    {
        qsizetype stop = m_fillAt + kPieceChars;
        if (stop >= m_rest.size())
            stop = m_rest.size();
        else
        {
            const qsizetype nl = m_rest.indexOf(QLatin1Char('\n'), stop);
            stop = nl < 0 ? m_rest.size() : nl;
        }
        end.insertText(QStringView(m_rest).mid(m_fillAt, stop - m_fillAt).toString());
        m_fillAt = stop;
    }
    RichEdit1->document()->setModified(false);
    m_filling = false;
    if (m_fillAt >= m_rest.size())
        StopLoading();
}

void TForm4::FinishLoading()
{
    FillSlice(-1);
}

void TForm4::StopLoading()
{
    if (m_fillAt < 0)
        return;
    m_fillTimer->stop();
    m_fillAt = -1;
    m_rest.clear();
    m_rest.squeeze();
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
    FinishLoading(); // the whole text is saved, not the part shown so far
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
    QString text, error;
    bool ok = false;
    {
        WaitCursor wait;
        // A large file takes a good part of a second to read and decode: that is done on a pool
        // thread while the window is painted and its timers run (input waits, so nothing here
        // is re-entered).
        std::atomic<bool> read = false;
        TaskGroup reading;
        const auto readFile = [&]
        {
            ok = ReadViewerFile(chosen, text, error);
            read = true;
        };
        if (!reading.TryRun(readFile))
            readFile();
        while (!read)
        {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(5);
        }
        reading.Wait();
        // A file that cannot be read leaves the text and its file name as they were.
        if (ok)
        {
            ViewerFileName = chosen;
            ReplaceText(text);
        }
    }
    if (!ok)
        MessageDialog::error(error);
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
