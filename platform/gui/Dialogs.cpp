#include "platform/gui/Dialogs.h"

#include "platform/gui/DesignScale.h"
#include "platform/gui/WindowPlacement.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace ornivo
{
namespace
{

std::deque<MessageDialog::Answer>& answers()
{
    static std::deque<MessageDialog::Answer> q;
    return q;
}
std::deque<QString>& fileNames()
{
    static std::deque<QString> q;
    return q;
}

bool takeAnswer(MessageDialog::Answer& a)
{
    if (answers().empty())
        return false;
    a = answers().front();
    answers().pop_front();
    return true;
}

QString& startFolder()
{
    static QString s;
    return s;
}

bool takeFileName(QString& path, const QString& start)
{
    startFolder() = start;
    if (fileNames().empty())
        return false;
    path = fileNames().front();
    fileNames().pop_front();
    return true;
}

QMessageBox::Icon qtIcon(MessageDialog::Icon i)
{
    switch (i)
    {
    case MessageDialog::Question:
        return QMessageBox::Question;
    case MessageDialog::Warning:
        return QMessageBox::Warning;
    case MessageDialog::Critical:
        return QMessageBox::Critical;
    default:
        return QMessageBox::Information;
    }
}

// Room in a title bar beside its caption: the window icon and the close, minimise and maximise
// buttons with their spacing, in pixels at 96 dpi.
constexpr int kTitleBarRoom = 120;

// A box sized for its text alone cuts a caption longer than the text ("Stop C...mation"). The
// window manager draws the caption, in a bold title font of about the application's size; the
// box is made wide enough for that and for the title bar's buttons.
void FitCaption(QMessageBox& box, const QString& caption)
{
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const DesignScale px(96, &box);
    const int width = QFontMetrics(titleFont).horizontalAdvance(caption) + px(kTitleBarRoom);
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    // QMessageBox fixes its own size from its layout, so the width goes in as a spacer.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// No owner window, application-modal: the closest match to a task-modal box.
int runBox(MessageDialog::Icon icon, const QString& text, const QString& caption,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def)
{
    QMessageBox box(qtIcon(icon), caption, text, buttons);
    // Texts quote paths and names from the disk: a name such as "<b>x</b>" must not be taken
    // for markup (Qt guesses rich text from a tag before the first line break).
    box.setTextFormat(Qt::PlainText);
    FitCaption(box, caption);
    box.setDefaultButton(def);
    box.setWindowModality(Qt::ApplicationModal);
    // Centred on the desktop by its frame, as the windows are; Qt's own placement guesses the
    // title bar's height and leaves the box above the centre.
    CentreWhenShown(
        &box, [&box] { return DesktopArea(&box); }, true);
    return box.exec();
}

// Qt takes a filter's patterns from its last parentheses, so "All files(*.*)" would hide every
// name without a dot. Each entry gets its patterns once more after the caption ("*.*" read as
// "*", as the platform's own pickers read it), and the dialog shows the captions without that
// added part: the caption as written, the patterns as meant.
QString PickerFilter(const QString& filter)
{
    static const QRegularExpression patterns(QStringLiteral("\\(([^()]*)\\)$"));
    QStringList entries = filter.split(QStringLiteral(";;"));
    for (QString& entry : entries)
    {
        const QRegularExpressionMatch m = patterns.match(entry);
        if (!m.hasMatch())
            continue;
        QStringList globs = m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString& glob : globs)
            if (glob == QLatin1String("*.*"))
                glob = QStringLiteral("*");
        entry += QStringLiteral(" (") + globs.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

constexpr QFileDialog::Option kFilterOptions = QFileDialog::HideNameFilterDetails;

} // namespace

namespace
{
bool g_keepLog = false;
}

void MessageDialog::keepLog()
{
    g_keepLog = true;
}
std::deque<MessageDialog::Shown>& MessageDialog::log()
{
    static std::deque<Shown> l;
    return l;
}
void MessageDialog::record(const Shown& shown)
{
    if (g_keepLog)
        log().push_back(shown);
}
void MessageDialog::setNextAnswer(Answer a)
{
    answers().push_back(a);
}
void MessageDialog::clearNextAnswers()
{
    answers().clear();
}
int MessageDialog::pendingAnswers()
{
    return int(answers().size());
}

MessageDialog::Answer MessageDialog::question(const QString& text, const QString& caption,
                                              bool defaultYes)
{
    record({Question, text, caption, defaultYes});
    Answer a;
    if (takeAnswer(a))
        return a;
    int r = runBox(Question, text, caption, QMessageBox::Yes | QMessageBox::No,
                   defaultYes ? QMessageBox::Yes : QMessageBox::No);
    return r == QMessageBox::Yes ? Yes : No;
}

MessageDialog::Answer MessageDialog::questionYesNoCancel(const QString& text,
                                                         const QString& caption)
{
    record({Question, text, caption, true});
    Answer a;
    if (takeAnswer(a))
        return a;
    int r = runBox(Question, text, caption,
                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (r == QMessageBox::Yes)
        return Yes;
    if (r == QMessageBox::No)
        return No;
    return Cancel;
}

void MessageDialog::information(const QString& text, const QString& caption)
{
    record({Information, text, caption, true});
    Answer a;
    if (takeAnswer(a))
        return;
    runBox(Information, text, caption, QMessageBox::Ok, QMessageBox::Ok);
}

void MessageDialog::error(const QString& text)
{
    record({Critical, text, QCoreApplication::applicationName(), true});
    Answer a;
    if (takeAnswer(a))
        return;
    runBox(Critical, text, QCoreApplication::applicationName(), QMessageBox::Ok, QMessageBox::Ok);
}

void FileDialog::setNextFileName(const QString& path)
{
    fileNames().push_back(path);
}
void FileDialog::clearNextFileNames()
{
    fileNames().clear();
}

std::unique_ptr<QFileDialog> FileDialog::makeSaveDialog(QWidget* parent, const QString& title,
                                                        const QString& filter,
                                                        const QString& defaultSuffix,
                                                        const QString& startPath)
{
    auto dlg = std::make_unique<QFileDialog>(parent, title, startPath, PickerFilter(filter));
    dlg->setOptions(dlg->options() | kFilterOptions);
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    dlg->setFileMode(QFileDialog::AnyFile);
    if (!defaultSuffix.isEmpty())
        dlg->setDefaultSuffix(defaultSuffix);
    return dlg;
}

QString FileDialog::lastStartFolder()
{
    return startFolder();
}

QString FileDialog::getSaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                    const QString& defaultSuffix, const QString& startPath)
{
    QString path;
    if (takeFileName(path, startPath))
        return path;
    const std::unique_ptr<QFileDialog> made =
        makeSaveDialog(parent, title, filter, defaultSuffix, startPath);
    QFileDialog& dlg = *made;
    // The chosen folder must exist, as in the platform's own save dialogs: a name in a missing
    // folder is refused with a word and the dialog comes back, where Qt's would accept it.
    for (;;)
    {
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return {};
        const QString chosen = dlg.selectedFiles().first();
        const QString folder = QFileInfo(chosen).absolutePath();
        if (QFileInfo(folder).isDir())
            return chosen;
        MessageDialog::information(QStringLiteral("The folder %1 does not exist.").arg(folder),
                                   title.isEmpty() ? QStringLiteral("Save") : title);
    }
}

QString FileDialog::getOpenFileName(QWidget* parent, const QString& title, const QString& filter,
                                    const QString& startFolder)
{
    QString path;
    if (takeFileName(path, startFolder))
        return path;
    return QFileDialog::getOpenFileName(parent, title, startFolder, PickerFilter(filter), nullptr,
                                        kFilterOptions);
}

QString FileDialog::getExistingDirectory(QWidget* parent, const QString& title,
                                         const QString& startFolder)
{
    QString path;
    if (takeFileName(path, startFolder))
        return path;
    return QFileDialog::getExistingDirectory(parent, title, startFolder);
}

} // namespace ornivo
