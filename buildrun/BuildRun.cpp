#include "buildrun/BuildRun.h"

#include "base/PathTerms.h"
#include "buildrun/BuildTexts.h"
#include "buildrun/ResultsFile.h"
#include "platform/FileSystem.h"
#include "platform/ResultsPath.h"
#include "platform/UserPaths.h"
#include "platform/Volumes.h"

#include <limits>

namespace ornivo
{

namespace
{

QString Q(const char* text)
{
    return QString::fromLatin1(text);
}

// The walk's view of the front end. The stop flag is read straight from the atomic so a
// signal handler or a nested Stop click is seen before the next entry.
class UiWalkHost final : public WalkHost
{
public:
    UiWalkHost(BuildUi& ui, const std::atomic<bool>& stop)
        : m_ui(ui)
        , m_stop(stop)
    {
    }
    void ShowCurrentFolder(const QString& path) override { m_ui.showCurrentFolder(path); }
    void StepProgress() override { m_ui.stepProgress(); }
    void ProcessMessages() override { m_ui.processMessages(); }
    void Waiting() override { m_ui.waiting(); }
    bool StopRequested() const override { return m_stop.load(std::memory_order_relaxed); }

private:
    BuildUi& m_ui;
    const std::atomic<bool>& m_stop;
};

// Removes the first item equal to `item` regardless of letter case, puts `item` on top.
void PushHistory(BuildUi& ui, Field field, const QString& item)
{
    QStringList items = ui.history(field);
    if (items.isEmpty())
    {
        ui.setHistory(field, {item}, -1);
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i)
    {
        if (items.at(i).compare(item, Qt::CaseInsensitive) == 0)
        {
            items.removeAt(i);
            break;
        }
    }
    items.insert(0, item);
    ui.setHistory(field, items, 0);
}

void Inform(BuildUi& ui, Notice id)
{
    ui.inform(id, Q(NoticeText(id)), Q(msg::kInformation));
}

bool Refuse(BuildUi& ui, Notice id, Field focus)
{
    Inform(ui, id);
    ui.focus(focus);
    return false;
}

bool Confirm(BuildUi& ui, Question id, const char* caption, Field focus, bool defaultYes = true)
{
    if (ui.ask(id, Q(QuestionText(id)), Q(caption), defaultYes))
        return true;
    ui.focus(focus);
    return false;
}

QString BusyText(const QString& path)
{
    return QStringLiteral("The results file %1 is being written by another build; the results "
                          "are not written to it. Try again when that build has ended.")
        .arg(path);
}

} // namespace

TBuildRun::TBuildRun(BuildUi& ui)
    : m_ui(ui)
    , m_fs(&platform::FileSystem::Native())
    , m_envSource(&TextEnv::FromSystem)
    , m_walker(std::make_unique<TFolderWalker>(ResultLines, *m_fs))
{
}

TBuildRun::TBuildRun(BuildUi& ui, platform::FileSystem& fs, TextEnv env)
    : m_ui(ui)
    , m_fs(&fs)
    , m_envSource([env] { return env; })
    , m_walker(std::make_unique<TFolderWalker>(ResultLines, fs))
{
}

TBuildRun::~TBuildRun() = default;

void TBuildRun::ListFrom(platform::FileSystem& fs)
{
    m_fs = &fs;
    m_targetOnDisk = false;
    m_walker = std::make_unique<TFolderWalker>(ResultLines, fs);
}

void TBuildRun::Run()
{
    if (m_ui.building())
        return;
    if (!CheckInputs())
        return;

    TBuildOptions options = m_ui.options();
    PrepareBuildOptions(options);
    m_ui.setTypeTexts(options.OtherTypes, options.NamePatterns);

    ResultLines.Clear();
    StopRequested.store(false);
    m_env = m_envSource();
    m_ui.setStopButton(true);
    QString resultsPath = m_ui.text(Field::ResultsFile);
    ResultLines.Append(HeaderLine(HeaderClock(), HeaderLocale));
    ResultLines.Append(TypeLine(options));
    ResultLines.Append(QString());
    m_walker->Indent.clear();

    m_ui.setProgressPosition(0);
    m_ui.setBuilding(true);
    const QString targetFolder = m_ui.text(Field::TargetFolder);
    options.TargetFolder = targetFolder;
    options.ResultsFile = resultsPath;
    Walk(options);
    ResultLines.Append(QString());
    const WalkEnd end = StopRequested.load() ? WalkEnd::Stopped : WalkEnd::Complete;
    ResultLines.Append(Q(end == WalkEnd::Stopped ? kStoppedTrailer : kEndTrailer));
    m_ui.setProgressPosition(kProgressWalkDone);
    m_ui.walkEnded(end);
    if (BeforeWrite && !BeforeWrite())
    {
        Finish(targetFolder, {});
        return;
    }

    m_writeEncoding = Encoding;
    // Reading the old file, merging and renaming the new one over it happen under one lock, so
    // two builds appending to one file cannot lose either listing.
    std::unique_ptr<platform::ResultsLock> lock;
    const bool locked = !resultsPath.isEmpty() || !OtherOutputs.isEmpty();
    if (locked)
        lock = LockResults(resultsPath);
    if (locked && !lock)
    {
        m_ui.reportError(BusyText(resultsPath.isEmpty() ? OtherOutputs.first() : resultsPath));
        ShowResultsInViewer(); // the listing is kept for the user to save elsewhere
        resultsPath.clear();
    }
    else if (MergeOldFile())
        resultsPath = WriteAndShow(resultsPath, std::move(lock));
    else
        resultsPath.clear(); // reported; nothing written, nothing shown
    Finish(targetFolder, resultsPath);
}

// Steps up to the low-space question; false when a check refused or a question was declined.
bool TBuildRun::CheckInputs()
{
    // A leading "~" is read as a shell would, or it would name a folder "~" in the working folder.
    const QString results = platform::ExpandHomeFolder(TrimText(m_ui.text(Field::ResultsFile)));
    m_ui.setText(Field::ResultsFile, results);
    const QString target = platform::ExpandHomeFolder(TrimText(m_ui.text(Field::TargetFolder)));
    m_ui.setText(Field::TargetFolder, target);

    if (target.isEmpty())
        return Refuse(m_ui, Notice::TargetVoid, Field::TargetFolder);
    // By its bytes: a folder whose name is not valid UTF-8 holds U+DC80.. escapes here.
    if (m_targetOnDisk ? platform::KindOfPath(target) != platform::PathKind::Folder
                       : !m_fs->OpenFolder(target, {}))
        return Refuse(m_ui, Notice::TargetMissing, Field::TargetFolder);
    if (results.isEmpty())
    {
        if (!Confirm(m_ui, Question::NoResultsFile, msg::kConfirmation, Field::ResultsFile))
            return false;
    }
    else
    {
        const QString folder = ExtractFilePath(results);
        if (!DirectoryExists(folder) && !CreateDir(folder))
            return Refuse(m_ui, Notice::PathInvalid, Field::ResultsFile);
    }
    if (m_volumes->isOnCd(results))
        return Refuse(m_ui, Notice::OnCdDrive, Field::ResultsFile);
    if (ExtractFileName(results).isEmpty())
    {
        if (!Confirm(m_ui, Question::NoFileName, msg::kFileConfirmation, Field::ResultsFile))
            return false;
    }
    else if (LowerText(ExtractFileExt(results)) != QLatin1String(".txt"))
    {
        if (!Confirm(m_ui, Question::NotText, msg::kFileConfirmation, Field::ResultsFile))
            return false;
    }
    if (const QString problem = OutputPathProblem(results); !problem.isEmpty())
    {
        m_ui.reportError(problem);
        m_ui.focus(Field::ResultsFile);
        return false;
    }
    if (FileExists(results) && !m_ui.appendTicked()
        && !Confirm(m_ui, Question::Replace, msg::kReplaceConfirmation, Field::ResultsFile, false))
        return false;
    if (AvailableDiskSpace(results) < kLowSpaceLimit
        && !Confirm(m_ui, Question::LowSpace, msg::kLowSpaceConfirmation, Field::ResultsFile))
        return false;
    return true;
}

void TBuildRun::Walk(const TBuildOptions& options)
{
    UiWalkHost host(m_ui, StopRequested);
    m_walker->RootFolder = options.TargetFolder;
    m_walker->WalkFolder(options.TargetFolder, true, options, m_env, host);
}

// Append merge, judged by the boxes as they stand after the walk. A failed read is reported
// and ends the run cleanly: writing only the new lines would destroy the old ones.
bool TBuildRun::MergeOldFile()
{
    const QString path = m_ui.text(Field::ResultsFile);
    if (!m_ui.appendTicked() || !FileExists(path))
        return true;
    QStringList old;
    QString error;
    if (AppendKeepsEncoding)
        m_writeEncoding = EncodingOfFile(path, Encoding);
    if (!ReadTextLines(path, &old, &error))
    {
        m_ui.reportError(error);
        ResultLines.Clear();
        return false;
    }
    old.append(QString());
    old.append(ResultLines.ToStringList());
    ResultLines.Assign(old);
    return true;
}

// Writes the file (or not) and shows or opens it; returns the path written, empty if none.
// Every failed write, also one that raised an error, is told to the user and offers another
// file: a silent failure would look like success.
QString TBuildRun::WriteAndShow(QString resultsPath, std::unique_ptr<platform::ResultsLock> lock)
{
    if (resultsPath.isEmpty())
    {
        ShowResultsInViewer();
        if (AfterWrite)
            AfterWrite();
        return {};
    }
    for (;;)
    {
        if (!lock)
            lock = LockResults(resultsPath); // a file chosen after a failure
        const QString problem = lock ? OutputPathProblem(resultsPath) : BusyText(resultsPath);
        QString error;
        const bool written = problem.isEmpty()
                             && WriteResultsFile(resultsPath, ResultLines, &error, m_writeEncoding)
                             && FileExists(resultsPath);
        if (written && AfterWrite)
            AfterWrite();
        lock.reset(); // no lock is held while the user is asked or the results are shown
        if (written)
        {
            // With no program to open it, the viewer shows it: a build never ends unseen.
            if (!m_ui.openTicked() || !m_ui.openInShell(resultsPath))
                ShowResultsInViewer();
            return resultsPath;
        }
        if (problem.isEmpty())
            Inform(m_ui, Notice::FailToSave);
        else
            m_ui.reportError(problem);
        resultsPath = m_ui.chooseResultsFile();
        if (resultsPath.isEmpty())
        {
            ShowResultsInViewer();
            return {};
        }
    }
}

std::unique_ptr<platform::ResultsLock> TBuildRun::LockResults(const QString& resultsPath)
{
    return platform::ResultsLock::Acquire(QStringList(OtherOutputs) << resultsPath,
                                          ResultsLockWaitMs, [this] { m_ui.processMessages(); });
}

void TBuildRun::ShowResultsInViewer()
{
    m_ui.showResultsInViewer(ResultLines);
}

void TBuildRun::Finish(const QString& targetFolder, const QString& resultsPath)
{
    ResultLines.Clear();
    m_ui.setProgressPosition(kProgressFinishing);
    m_ui.setStopButton(false);
    m_ui.processMessages();
    PushHistory(m_ui, Field::TargetFolder, targetFolder);
    if (!resultsPath.isEmpty())
    {
        PushHistory(m_ui, Field::ResultsFile, resultsPath);
        LastSavePath = ExtractFilePath(resultsPath);
    }
    m_ui.showCurrentFolder(QString());
    m_ui.setProgressPosition(kProgressMax);
    m_ui.setBuilding(false);
}

// When the space cannot be learned (empty path, no volume) the answer is "plenty": the
// low-space question is a warning, and asking it on every unknown would only train users
// to click Yes.
std::uint64_t AvailableDiskSpace(const QString& path)
{
    return platform::AvailableBytes(path).value_or(std::numeric_limits<std::uint64_t>::max());
}

} // namespace ornivo
