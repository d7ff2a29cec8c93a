#pragma once
// What a front end (the main window, ornivo-list, a test) offers the Build run: the boxes it
// reads and writes, questions and refusals, progress, and showing or opening the results.
#include "engine/BuildOptions.h"
#include <QString>
#include <QStringList>

namespace ornivo
{

class TResultLines;

enum class Field
{
    TargetFolder,
    ResultsFile
}; // ComboBox3, ComboBox4

// The questions the Build run asks; ask() gets the id with its text (QuestionText).
enum class Question
{
    NoResultsFile, // no results file named: list to the viewer only?
    NoFileName,    // the results path names a folder only
    NotText,       // the results file's extension is not .txt
    Replace,       // the results file exists (No is the default)
    LowSpace       // less than kLowSpaceLimit bytes free
};

// Refusals and failures; inform() gets the id with its text (NoticeText).
enum class Notice
{
    TargetVoid,
    TargetMissing,
    PathInvalid, // the results folder does not exist and cannot be created
    OnCdDrive,
    FailToSave // a write failed; another file is offered
};

// How the walk ended, told once per build when the trailer has been chosen.
enum class WalkEnd
{
    Complete,
    Stopped
};

class BuildUi
{
public:
    virtual ~BuildUi() = default;

    // The boxes. text() is what the box holds now; setText() writes a text back.
    virtual QString text(Field f) const = 0;
    virtual void setText(Field f, const QString& text) = 0;
    virtual QStringList history(Field f) const = 0;
    // Replaces the drop-down items; selectIndex >= 0 selects that item (its text shows).
    virtual void setHistory(Field f, const QStringList& items, int selectIndex) = 0;
    virtual void focus(Field f) = 0;

    // Every option control as it stands now (the record is taken fresh at every build).
    virtual TBuildOptions options() const = 0;
    // The cleaned other-types and file-name texts written back into Edit3 / Edit4.
    virtual void setTypeTexts(const QString& otherTypes, const QString& namePatterns) = 0;
    virtual bool appendTicked() const = 0; // CheckBox13, read again after the walk
    virtual bool openTicked() const = 0;   // CheckBox9

    // Task-modal boxes without an owner. ask(): question icon, Yes/No; returns true for Yes.
    // A window shows the text; a front end without a person answers by the id.
    virtual bool ask(Question id, const QString& text, const QString& caption, bool defaultYes) = 0;
    virtual void inform(Notice id, const QString& text, const QString& caption) = 0; // OK box
    virtual void reportError(const QString& text) = 0; // the general error report

    // Busy state: Building is exactly "the progress bar is visible".
    virtual void setBuilding(bool building) = 0;
    virtual bool building() const = 0;
    virtual void setProgressPosition(int position) = 0; // 0 .. kProgressMax
    virtual void stepProgress() = 0;                    // one step, back to 0 at the maximum
    virtual void showCurrentFolder(const QString& path) = 0;
    virtual void setStopButton(bool stop) = 0; // "Stop"/"Stop making" or "Exit"/"Exit program"
    virtual void processMessages() = 0;        // bounded rate: called once per entry
    // While the walk waits for a folder to be read (a slow mount, a huge folder), every few
    // hundredths of a second: progress and messages go on without entries.
    virtual void waiting() { processMessages(); }
    // The walk is over and the trailer says so; the run goes on to write the results.
    virtual void walkEnded(WalkEnd end) = 0;

    // Results.
    // The lines as they are stored: a front end that does not show them copies nothing.
    virtual void showResultsInViewer(const TResultLines& lines) = 0;
    // Asks the desktop to open the file with its program; false when none could be asked or
    // none takes it (the caller then shows the lines itself).
    virtual bool openInShell(const QString& path) = 0;
    // SaveDialog1 after a failed write; empty when cancelled.
    virtual QString chooseResultsFile() = 0;
};

inline constexpr int kProgressMax = 5000;
// Where the run sets the bar once the walk is over, and while it finishes after writing.
inline constexpr int kProgressWalkDone = kProgressMax - 24;
inline constexpr int kProgressFinishing = kProgressMax - 16;

} // namespace ornivo
