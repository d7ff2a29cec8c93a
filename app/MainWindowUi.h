#pragma once
// The main window as the Build run and the picture export see it: the two boxes, the option
// controls, questions, the busy state and progress. Per-entry calls (stepProgress,
// showCurrentFolder, processMessages) only count and remember; the screen is updated and
// pending events run at most every kPumpIntervalMs, so a large walk is not slowed by painting.
#include "buildrun/BuildUi.h"
#include "views/PictureExport.h"
#include <QElapsedTimer>
#include <QString>
#include <atomic>

namespace ornivo
{

class TForm1;
class TBuildRun;

class TMainWindowUi : public BuildUi, public PictureHost
{
public:
    static constexpr int kPumpIntervalMs = 30;
    static constexpr unsigned kPumpCheckEvery = 16; // entries between clock reads

    void attach(TForm1* form, TBuildRun* run)
    {
        m_form = form;
        m_run = run;
    }

    // BuildUi
    QString text(Field f) const override;
    void setText(Field f, const QString& text) override;
    QStringList history(Field f) const override;
    void setHistory(Field f, const QStringList& items, int selectIndex) override;
    void focus(Field f) override;
    TBuildOptions options() const override;
    void setTypeTexts(const QString& otherTypes, const QString& namePatterns) override;
    bool appendTicked() const override;
    bool openTicked() const override;
    bool ask(Question id, const QString& text, const QString& caption, bool defaultYes) override;
    void inform(Notice id, const QString& text, const QString& caption) override;
    void reportError(const QString& text) override;
    void setBuilding(bool building) override;
    bool building() const override;
    void setProgressPosition(int position) override;
    void walkEnded(WalkEnd) override {} // the trailer and the progress bar show it
    void stepProgress() override;
    void showCurrentFolder(const QString& path) override;
    void setStopButton(bool stop) override;
    void processMessages() override;
    void waiting() override;
    void showResultsInViewer(const TResultLines& lines) override;
    bool openInShell(const QString& path) override;
    QString chooseResultsFile() override;

    // PictureHost (building, setBuilding, the progress calls and processMessages are shared)
    QString resultsPathText() const override;
    void setProgressMax(int max) override;
    void setStatusText(const QString& text) override;
    void setStopButton(bool stop, const QString& hint) override;
    std::atomic<bool>& stopRequested() override;
    int screenDpi() const override;
    void focusResultsPath() override { focus(Field::ResultsFile); }

    // Puts the counted progress and the remembered folder on the screen now.
    void flushProgress();

private:
    TForm1* m_form = nullptr;
    TBuildRun* m_run = nullptr;
    int m_position = 0;
    int m_max = kProgressMax;
    QString m_folder;
    bool m_folderChanged = false;
    unsigned m_calls = 0;
    QElapsedTimer m_pumpClock;
};

} // namespace ornivo
