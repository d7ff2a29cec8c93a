/*
 * Builds the Help window, a fixed-size dialog filled by one read-only text box. HelpLines supplies
 * the text as separate lines, and the constructor joins them with line breaks before showing them
 * in Memo1.
 */
#include "views/Unit3.h"

#include "platform/gui/DesignScale.h"
#include "platform/gui/WindowPlacement.h"
#include "views/ProductInfo.h"

#include <QPlainTextEdit>
#include <QStyle>
#include <QVBoxLayout>

namespace ornivo
{

// Sentences are broken by hand, one entry per line, and an empty string makes a blank line.
// Wrapping in Memo1 may add further breaks but does not join entries, so a reworded sentence has
// to be split again here.
QStringList TForm3::HelpLines()
{
    return {
        QStringLiteral("Ornivo Help"),
        QString(),
        QStringLiteral("Firstly, click folder button to select the folder you want to "),
        QStringLiteral("extract filenames;"),
        QString(),
        QStringLiteral("Secondly, click file button to detemine the file you want to "),
        QStringLiteral("save filenames to;"),
        QString(),
        QStringLiteral("Thirdly, if you want special type of file, choose the "),
        QStringLiteral("filename type(extention part) you want to extract. Or input"),
        QStringLiteral("extension part separated by ';'."),
        QString(),
        QStringLiteral("Fourthly, you can choose additional options."),
        QString(),
        QStringLiteral("Finally, click the 'Make' button to extract filenames of "),
        QStringLiteral("the folder."),
        QString(),
        QStringLiteral("For more information: "),
        QString::fromLatin1(kHelpWebAddress),
    };
}

// The placement function given to CentreWhenShown captures only this, so it reads CentreOver when
// it is called, not while the dialog is being built.
TForm3::TForm3(QWidget* parent)
    : QDialog(parent)
{
    const DesignScale px(120, this);
    setWindowTitle(QStringLiteral("Help "));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setFont(px.font(13));
    setFixedSize(px.size(745, 511));

    auto* layout = new QVBoxLayout(this);
    // Without margins the text box reaches the window's edges.
    layout->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setAccessibleName(QStringLiteral("Help"));
    // Wrapped at the window's edge: at a larger font or another style the lines are wider than
    // the fixed window, and a reader should not have to scroll sideways through help.
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A word too long for a line, such as a web address in a large font, is broken inside rather
    // than running past the edge.
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A bar that is always there keeps the text width constant, so lines do not rewrap when the
    // text outgrows the window.
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Overrides the smaller font that Memo1 would inherit from the dialog.
    Memo1->setFont(px.font(27));
    Memo1->setPlainText(HelpLines().join(QLatin1Char('\n')));
    layout->addWidget(Memo1);
    // Over the main window (the desktop when there is none) each time it appears.
    CentreWhenShown(
        this, [this] { return CentreOver ? FrameArea(CentreOver) : DesktopArea(this); }, true);
}

} // namespace ornivo
