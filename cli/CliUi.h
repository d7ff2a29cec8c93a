#pragma once
// The Build run's front end for ornivo-list: the flags answer every question, refusals become
// one line on stderr, the "viewer" is stdout, progress goes to a terminal's stderr.
#include "buildrun/BuildUi.h"
#include "cli/CliArgs.h"
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

namespace ornivo::cli
{

class CliUi final : public BuildUi
{
public:
    explicit CliUi(const CliArgs& args);

    QString text(Field f) const override { return f == Field::TargetFolder ? m_target : m_results; }
    void setText(Field f, const QString& text) override;
    QStringList history(Field) const override { return {}; }
    void setHistory(Field, const QStringList&, int) override {}
    void focus(Field) override {}

    TBuildOptions options() const override;
    void setTypeTexts(const QString&, const QString&) override {}
    bool appendTicked() const override { return m_args.Options.AppendResults; }
    bool openTicked() const override { return false; }

    bool ask(Question id, const QString& text, const QString& caption, bool defaultYes) override;
    void inform(Notice id, const QString& text, const QString& caption) override;
    void reportError(const QString& text) override;

    void setBuilding(bool building) override;
    bool building() const override { return m_building; }
    void setProgressPosition(int) override {}
    void stepProgress() override { ++m_entries; }
    void showCurrentFolder(const QString& path) override;
    void setStopButton(bool) override {}
    void processMessages() override;
    void waiting() override;
    void walkEnded(WalkEnd end) override;

    void showResultsInViewer(const TResultLines& lines) override;
    bool openInShell(const QString&) override { return true; }
    QString chooseResultsFile() override;

    bool failed() const { return m_failed; }
    bool stopped() const { return m_stopped; } // the walk ended by a stop (Ctrl-C)

    // Folders and files the walk could not read: kept during the walk, told on stderr at the
    // end.
    void noteReadError(const QString& path, int error, bool isFolder);
    void reportReadErrors();

private:
    void fail(const QString& problem);
    void showProgressIfDue();
    void drawProgress();

    const CliArgs& m_args;
    QString m_target;
    QString m_results;
    bool m_building = false;
    bool m_failed = false;
    bool m_stopped = false;
    bool m_progress = false;      // stderr is a terminal: one line redrawn
    bool m_progressLines = false; // --progress: a plain line a second, for logs
    long long m_entries = 0;
    long long m_folders = 0;
    QString m_currentFolder;
    QElapsedTimer m_sinceDraw;
    struct ReadError
    {
        QString Path;
        int Error;
        bool IsFolder;
    };
    std::vector<ReadError> m_readErrors;
};

} // namespace ornivo::cli
