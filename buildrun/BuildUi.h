#pragma once
// What a front end (the main window, ornivo-list, a test) offers the Build run: the boxes it
// reads and writes, questions and refusals, progress, and showing or opening the results.
#include "engine/BuildOptions.h"
#include <QString>
#include <QStringList>

namespace ornivo
{

enum class Field
{
    TargetFolder,
    ResultsFile
}; // ComboBox3, ComboBox4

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
    virtual bool ask(const QString& text, const QString& caption, bool defaultYes) = 0;
    virtual void inform(const QString& text, const QString& caption) = 0; // information, OK
    virtual void reportError(const QString& text) = 0; // the general error report

    // Busy state: Building is exactly "the progress bar is visible".
    virtual void setBuilding(bool building) = 0;
    virtual bool building() const = 0;
    virtual void setProgressPosition(int position) = 0; // 0 .. kProgressMax
    virtual void stepProgress() = 0;                    // one step, back to 0 at the maximum
    virtual void showCurrentFolder(const QString& path) = 0;
    virtual void setStopButton(bool stop) = 0; // "Stop"/"Stop making" or "Exit"/"Exit program"
    virtual void processMessages() = 0;        // bounded rate: called once per entry

    // Results.
    virtual void showResultsInViewer(const QStringList& lines) = 0;
    // Asks the desktop to open the file with its program; false when none could be asked or
    // none takes it (the caller then shows the lines itself).
    virtual bool openInShell(const QString& path) = 0;
    // SaveDialog1 after a failed write; empty when cancelled.
    virtual QString chooseResultsFile() = 0;
};

inline constexpr int kProgressMax = 5000;

} // namespace ornivo
