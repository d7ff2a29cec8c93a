#include "views/Unit4.h"

#include "base/PathTerms.h"
#include "platform/gui/DesignScale.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WaitCursor.h"
#include "platform/gui/WindowPlacement.h"
#include "views/ViewerText.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyle>
#include <QVBoxLayout>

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
    setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    setFont(px.font(10));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(px(2), px(2), px(2), px(2));
    RichEdit1 = new QPlainTextEdit(central);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setFont(px.font(11));
    RichEdit1->installEventFilter(this);
    layout->addWidget(RichEdit1);
    setCentralWidget(central);
    BuildMenu();

    connect(RichEdit1, &QPlainTextEdit::textChanged, this, [this] { ViewerTextChanged = true; });
    connect(RichEdit1->document(), &QTextDocument::modificationChanged, this,
            [this](bool on)
            {
                if (on)
                    m_modified = true;
            });
    resize(px.size(721, 514) + QSize(0, menuBar()->sizeHint().height()));
    // At the centre of the screen when first shown; resizable, so it stays where the user puts it.
    CentreWhenShown(
        this, [this] { return DesktopArea(this); }, false);
}

void TForm4::BuildMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    New1 = file->addAction(QStringLiteral("New"), this, &TForm4::New1Click);
    Open1 = file->addAction(QStringLiteral("Open"), this, &TForm4::Open1Click);
    Save1 = file->addAction(QStringLiteral("Save"), this, &TForm4::Save1Click);
    Exit1 = file->addAction(QStringLiteral("Exit"), this, &TForm4::Exit1Click);
    About1 = menuBar()->addAction(QStringLiteral("About"), this, &TForm4::About1Click);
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

// One call for the whole text, without undo history: a large listing appears at once, and
// undo cannot step back into the previous text.
void TForm4::ReplaceText(const QString& text)
{
    RichEdit1->setUndoRedoEnabled(false);
    RichEdit1->setPlainText(text);
    RichEdit1->setUndoRedoEnabled(true);
    m_modified = RichEdit1->document()->isModified();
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
    bool ok;
    {
        WaitCursor wait;
        ok = ReadViewerFile(chosen, text, error);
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

// Enter alone does not break a line; Ctrl+Enter does.
bool TForm4::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != RichEdit1 || event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return QMainWindow::eventFilter(watched, event);
    if (key->modifiers() & Qt::ControlModifier)
        RichEdit1->textCursor().insertBlock();
    return true;
}

} // namespace ornivo
