#pragma once
// One build from the Build button: checks, header, walk, trailer, Append merge, the results
// file, showing/opening, histories. Owns the state that lives as long as the main window.
#include "buildrun/BuildUi.h"
#include "buildrun/ResultsFile.h"
#include "engine/FolderWalk.h"
#include "engine/ResultLines.h"
#include "engine/SizeDateText.h"
#include "platform/Volumes.h"
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace ornivo
{

namespace platform
{
class FileSystem;
class ResultsLock;
} // namespace platform

class TBuildRun
{
public:
    explicit TBuildRun(BuildUi& ui);
    TBuildRun(BuildUi& ui, platform::FileSystem& fs, TextEnv env); // tests fix these
    ~TBuildRun();

    // One build (the main window's SpeedButton1Click calls it): runs the whole build, nested message pumping
    // included; returns when the run has ended (refused, written, or failed).
    void Run();

    // The stop question's Yes; also safe from a signal handler (ornivo-list's Ctrl-C).
    void RequestStop() { StopRequested.store(true); }

    TResultLines ResultLines;
    std::atomic<bool> StopRequested{false};
    QString LastSavePath;

    TFolderWalker& Walker() { return *m_walker; }
    // The file system the walk lists: the disk, or what ListFrom gave.
    platform::FileSystem& WalkedFileSystem() { return *m_fs; }

    // ornivo-list's --encoding: the file's encoding, and whether Append keeps the old file's
    // (an empty old file takes Encoding).
    ResultsEncoding Encoding = ResultsEncoding::Utf16Le;
    bool AppendKeepsEncoding = false;
    // ornivo-list's other outputs: called after the walk, before the listing is written or
    // shown; false (the reason was reported) ends the run with nothing written.
    std::function<bool()> BeforeWrite;
    // Those outputs' paths, locked with the results file, and what puts them in place: called
    // after the listing was written or shown, with the lock still held, so runs that share
    // outputs leave every one of them from the same run.
    QStringList OtherOutputs;
    std::function<void()> AfterWrite;

    // The volume questions (the CD/DVD refusal); the application passes its own, shared with
    // the naming and the Settings window, tests a fake. Must outlive the run.
    void UseVolumes(const platform::VolumeQuery& volumes) { m_volumes = &volumes; }

    // Lists another file system than the disk (records read back): the target folder is looked
    // up there. Called before Run and before Walker() is used.
    void ListFrom(platform::FileSystem& fs);

    // The clock and locale of the header line; tests fix both.
    std::function<QDateTime()> HeaderClock = [] { return QDateTime::currentDateTime(); };
    QLocale HeaderLocale = QLocale::system();

    // How long a build waits for another build writing into the same folder.
    int ResultsLockWaitMs = 10000;

private:
    bool CheckInputs();
    void Walk(const TBuildOptions& options);
    bool MergeOldFile();
    QString WriteAndShow(QString resultsPath, std::unique_ptr<platform::ResultsLock> lock);
    std::unique_ptr<platform::ResultsLock> LockResults(const QString& resultsPath);
    void ShowResultsInViewer();
    void Finish(const QString& targetFolder, const QString& resultsPath);

    BuildUi& m_ui;
    platform::FileSystem* m_fs = nullptr;
    bool m_targetOnDisk = true; // false: the target folder is looked up in m_fs
    // Regional settings and today's UTC offset, taken afresh at the start of every build: a
    // window left open across a daylight-saving change dates the next build with the new offset.
    std::function<TextEnv()> m_envSource;
    TextEnv m_env;
    std::unique_ptr<TFolderWalker> m_walker;
    ResultsEncoding m_writeEncoding = ResultsEncoding::Utf16Le; // this run's
    platform::VolumeQuery m_systemVolumes;
    const platform::VolumeQuery* m_volumes = &m_systemVolumes;
};

// Small operations other parts use.
std::uint64_t AvailableDiskSpace(const QString& path); // bytes available to this user

} // namespace ornivo
