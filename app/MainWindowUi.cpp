/*
 * Adapts the main window's controls to what the Build run and the picture export call. Reads and
 * writes go straight to the widgets of the attached form, so attach comes before a call that
 * touches a control. Progress is deferred: stepProgress and showCurrentFolder store a position and
 * a folder, and processMessages or waiting later passes both to flushProgress and lets pending
 * events run. The progress bar's hidden state doubles as the busy flag.
 */
#include "app/MainWindowUi.h"

#include "app/AppContext.h"
#include "app/TypedPaths.h"
#include "app/Unit1.h"
#include "buildrun/BuildRun.h"
#include "platform/gui/DesignScale.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Shell.h"
#include "platform/gui/WaitCursor.h"
#include "views/Unit4.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

namespace ornivo
{
namespace
{

QComboBox* box(TForm1* form, Field f)
{
    return f == Field::TargetFolder ? form->ComboBox3 : form->ComboBox4;
}

} // namespace

// The Build reads both boxes as paths: "~" and relative ones come back absolute, and so go
// into the box and its history that way.
QString TMainWindowUi::text(Field f) const
{
    return PathAsTyped(box(m_form, f)->currentText());
}

void TMainWindowUi::setText(Field f, const QString& text)
{
    box(m_form, f)->setEditText(text);
}

QStringList TMainWindowUi::history(Field f) const
{
    QStringList items;
    QComboBox* b = box(m_form, f);
    for (int i = 0; i < b->count(); ++i)
        items << b->itemText(i);
    return items;
}

// An index outside the list, such as -1, or 0 with no items, selects nothing and keeps the typed
// text; a valid index replaces that text with its item.
void TMainWindowUi::setHistory(Field f, const QStringList& items, int selectIndex)
{
    QComboBox* b = box(m_form, f);
    const QString text = b->currentText();
    b->clear(); // clears the edit text as well
    b->addItems(items);
    if (selectIndex >= 0 && selectIndex < items.size())
        b->setCurrentIndex(selectIndex);
    else
    {
        // Filling an empty combo box makes its first item current, so the selection is dropped
        // first; that empties the field, and the text goes back last.
        b->setCurrentIndex(-1);
        b->setEditText(text);
    }
}

void TMainWindowUi::focus(Field f)
{
    QComboBox* b = box(m_form, f);
    b->activateWindow();
    b->setFocus(Qt::OtherFocusReason);
}

TBuildOptions TMainWindowUi::options() const
{
    const TForm1& w = *m_form;
    TBuildOptions o;
    // Both paths are taken exactly as they stand in the boxes; text() gives the absolute form.
    o.TargetFolder = w.ComboBox3->currentText();
    o.ResultsFile = w.ComboBox4->currentText();
    o.IncludeSubfolders = w.CheckBox8->isChecked();
    o.OnlyFolderNames = w.CheckBox14->isChecked();
    o.OpenWhenDone = w.CheckBox9->isChecked();
    o.AppendResults = w.CheckBox13->isChecked();
    o.MediaFiles = w.CheckBox1->isChecked();
    o.ImageFiles = w.CheckBox2->isChecked();
    o.DocumentFiles = w.CheckBox3->isChecked();
    o.ProgramFiles = w.CheckBox5->isChecked();
    o.OtherTypes = w.Edit3->text();
    o.NamePatterns = w.Edit4->text();
    o.WholeWord = w.CheckBox11->isChecked();
    o.CaseSensitive = w.CheckBox18->isChecked();
    o.ShowSize = w.CheckBox4->isChecked();
    o.ShowDate = w.CheckBox7->isChecked();
    o.DateKind = w.ComboBox1->currentIndex();
    o.FolderMark = w.ComboBox2->currentIndex();
    o.FolderInfo = w.CheckBox12->isChecked();
    o.IncludeWebFolders = w.CheckBox6->isChecked();
    o.SkipEmptyFolders = w.CheckBox10->isChecked();
    o.SkipReadOnly = w.CheckBox17->isChecked();
    o.SkipSystem = w.CheckBox15->isChecked();
    o.SkipHidden = w.CheckBox16->isChecked();
    return o;
}

void TMainWindowUi::setTypeTexts(const QString& otherTypes, const QString& namePatterns)
{
    m_form->Edit3->setText(otherTypes);
    m_form->Edit4->setText(namePatterns);
}

bool TMainWindowUi::appendTicked() const
{
    return m_form->CheckBox13->isChecked();
}
bool TMainWindowUi::openTicked() const
{
    return m_form->CheckBox9->isChecked();
}

// An answer other than Yes, such as a dismissed dialog, counts as no.
bool TMainWindowUi::ask(Question, const QString& text, const QString& caption, bool defaultYes)
{
    return MessageDialog::question(text, caption, defaultYes) == MessageDialog::Yes;
}

void TMainWindowUi::inform(Notice, const QString& text, const QString& caption)
{
    MessageDialog::information(text, caption);
}

void TMainWindowUi::reportError(const QString& text)
{
    MessageDialog::error(text);
}

void TMainWindowUi::setBuilding(bool building)
{
    if (!building)
    { // the next long operation starts from the build's own scale
        m_max = kProgressMax;
        m_form->ProgressBar1->setMaximum(m_max);
        flushProgress(); // the run's last status (an emptied label) must not stay deferred
    }
    m_form->ProgressBar1->setVisible(building);
    // With the clock invalid, the next processMessages or waiting pumps at once instead of sitting
    // out the interval.
    m_pumpClock.invalidate();
}

bool TMainWindowUi::building() const
{
    // isHidden reads the bar's own flag, so the answer holds even while the window itself is not
    // shown. A detached form counts as idle.
    return m_form && !m_form->ProgressBar1->isHidden();
}

void TMainWindowUi::setProgressPosition(int position)
{
    m_position = position;
    m_form->ProgressBar1->setValue(position);
}

// Wraps before the maximum: with m_max at 4 the position runs 1, 2, 3, 0.
void TMainWindowUi::stepProgress()
{
    if (++m_position >= m_max)
        m_position = 0;
}

void TMainWindowUi::showCurrentFolder(const QString& path)
{
    m_folder = path;
    m_folderChanged = true;
}

void TMainWindowUi::setStatusText(const QString& text)
{
    // Drops a folder still waiting for display, so the next flush cannot overwrite this newer
    // text.
    m_folderChanged = false;
    m_form->Label10->setText(text);
}

void TMainWindowUi::setStopButton(bool stop)
{
    setStopButton(stop, stop ? QStringLiteral("Stop making") : QStringLiteral("Exit program"));
}

// Changes the face of the button only; a click is judged by building(), not by this text.
void TMainWindowUi::setStopButton(bool stop, const QString& hint)
{
    m_form->SpeedButton2->setText(stop ? QStringLiteral("Stop") : QStringLiteral("Exit"));
    m_form->SpeedButton2->setToolTip(hint);
}

void TMainWindowUi::flushProgress()
{
    m_form->ProgressBar1->setValue(m_position);
    if (m_folderChanged)
        setStatusText(m_folder);
}

void TMainWindowUi::processMessages()
{
    // Called once per entry: a counter keeps the common case to one increment.
    if (m_pumpClock.isValid())
    {
        // The clock is read on every 16th call only. At 1 ms per entry, call 16 finds 16 ms and
        // returns, and call 32 finds 32 ms and pumps.
        if (++m_calls % kPumpCheckEvery != 0 || m_pumpClock.elapsed() < kPumpIntervalMs)
            return;
    }
    flushProgress();
    // Clicks are handled inside this call, so a Stop press arrives while the walk is still on the
    // stack.
    QCoreApplication::processEvents();
    // Restarted after the events, so time spent in their handlers does not shorten the next
    // interval.
    m_pumpClock.start();
}

// No entries pass while the walk waits for a folder: the clock alone decides.
void TMainWindowUi::waiting()
{
    if (m_pumpClock.isValid() && m_pumpClock.elapsed() < kPumpIntervalMs)
        return;
    flushProgress();
    QCoreApplication::processEvents();
    m_pumpClock.start();
}

void TMainWindowUi::showResultsInViewer(const TResultLines& lines)
{
    {
        // The inner block ends the cursor object's life before the viewer is shown.
        WaitCursor wait;
        try
        {
            m_form->Context().Form4->SetText(lines.Joined(QLatin1Char('\n')));
        }
        catch (...)
        { // nothing is shown when the text cannot be put in
            return;
        }
    }
    TForm4* viewer = m_form->Context().Form4;
    viewer->show();
    viewer->raise();
}

bool TMainWindowUi::openInShell(const QString& path)
{
    return Shell::openFile(path);
}

QString TMainWindowUi::chooseResultsFile()
{
    return FileDialog::getSaveFileName(
        nullptr, QStringLiteral("Select or Create a file to save results"),
        QStringLiteral("Text file(*.txt);;All files(*.*)"), QStringLiteral("txt"),
        PickerStartFolder(m_form->ComboBox4->currentText(), true));
}

QString TMainWindowUi::resultsPathText() const
{
    return PathAsTyped(m_form->ComboBox4->currentText());
}

void TMainWindowUi::setProgressMax(int max)
{
    // A maximum of 0 would turn the bar into Qt's endless busy display, so 1 is the floor. The new
    // scale lasts until setBuilding(false) restores kProgressMax.
    m_max = max > 0 ? max : 1;
    m_form->ProgressBar1->setMaximum(m_max);
}

std::atomic<bool>& TMainWindowUi::stopRequested()
{
    // Hands out the run's own flag, not a copy, so the picture export and the Build share one stop
    // request.
    return m_run->StopRequested;
}

int TMainWindowUi::screenDpi() const
{
    return DesignScale::ScreenDpi(m_form);
}

} // namespace ornivo
