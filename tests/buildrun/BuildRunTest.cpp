// The Build run driven through a scripted front end on real temporary folders.
#include "buildrun/BuildRun.h"
#include "ScriptedUi.h"
#include "base/PathTerms.h"
#include "buildrun/BuildTexts.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>
#include <gtest/gtest.h>

#include "platform/ResultsPath.h"

#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace ornivo::test
{
namespace
{

// The texts the user reads, written out here: a test that compared them with the code's own
// constants would pass a typo.
namespace text
{
constexpr const char* kInformation = "Information";
constexpr const char* kConfirmation = "Confirmation";
constexpr const char* kFileConfirmation = "File Confirmation";
constexpr const char* kReplaceConfirmation = "Replace Confirmation";
constexpr const char* kLowSpaceConfirmation = "Low Space Confirmation";
constexpr const char* kTargetVoid = "The target folder is void!";
constexpr const char* kTargetMissing = "The target folder does not exist!";
constexpr const char* kNoResultsFile = "You do not specify a file to save results, continue?";
constexpr const char* kPathInvalid = "The file path is invalid!";
constexpr const char* kOnCdDrive = "The disk for saving results is CD or DVD, can not save file!";
constexpr const char* kNoFileName = "You do not specify the filename for saving results, continue?";
constexpr const char* kNotText = "The file for saving results isn't a TEXT file, continue?";
constexpr const char* kReplace = "The file to save results is existing, REPLACE it?";
constexpr const char* kLowSpace =
    "The available disk space to save results is less than 1MB, continue?";
constexpr const char* kFailToSave = "Fail to save the results! You should select another file.";
} // namespace text

const QString kHeader = QStringLiteral("Below contents were made by Ornivo at 3/7/21 2:05:09 PM");

class BuildRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path();
        target = root + "/target";
        ASSERT_TRUE(QDir().mkpath(target));
        ui.target = target;
        ui.results = root + "/out/list.txt";
        ASSERT_TRUE(QDir().mkpath(root + "/out"));
        run.HeaderClock = [] { return QDateTime(QDate(2021, 3, 7), QTime(14, 5, 9)); };
        run.HeaderLocale = QLocale(QLocale::English, QLocale::UnitedStates);
    }

    // An empty target with SkipEmptyFolders writes no listing line at all.
    void UseEmptyListing() { ui.opts.SkipEmptyFolders = true; }

    QTemporaryDir tmp;
    QString root, target;
    ScriptedUi ui;
    TBuildRun run{ui};
};

void ExpectIdleAfterRun(const ScriptedUi& ui, const TBuildRun& run)
{
    EXPECT_FALSE(ui.building());
    EXPECT_EQ(run.ResultLines.Count(), 0);
    ASSERT_FALSE(ui.stopButtonStates.empty());
    EXPECT_FALSE(ui.stopButtonStates.back());
}

// --- Refusals -------------------------------------------------------------------------------

struct RefusalCase
{
    const char* name;
    QString targetRel;  // relative to the temp root; "<none>" = empty text
    QString resultsRel; // relative to the temp root; "" = empty text, "!" prefix = as is
    bool existingResults;
    std::vector<bool> answers;
    std::vector<Box> expectedBoxes;
    Field expectedFocus;
    bool outOnCd = false; // the volume seam says the results folder out/ is on a CD or DVD
};

// Paths under `cdFolder` are on a CD or DVD.
struct FakeCdVolumes : platform::VolumeQuery
{
    QString cdFolder;
    bool isOnCd(const QString& path) const override
    {
        return !cdFolder.isEmpty() && path.startsWith(cdFolder);
    }
};

Box Info(const char* text)
{
    return {false, text, text::kInformation, true};
}
Box Ask(const char* text, const char* caption, bool defaultYes = true)
{
    return {true, text, caption, defaultYes};
}

class RefusalTest : public BuildRunTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(RefusalTest, ShowsMessageFocusesBoxAndListsNothing)
{
    const RefusalCase& c = GetParam();
    ui.target = c.targetRel == "<none>" ? QStringLiteral("  \t") : root + "/" + c.targetRel + "  ";
    if (c.resultsRel.startsWith('!'))
        ui.results = c.resultsRel.mid(1);
    else
        ui.results = c.resultsRel.isEmpty() ? QString(" ") : " " + root + "/" + c.resultsRel;
    if (c.existingResults)
        WriteBytes(root + "/" + c.resultsRel, "old");
    ui.answers.assign(c.answers.begin(), c.answers.end());
    FakeCdVolumes volumes;
    if (c.outOnCd)
        volumes.cdFolder = root + "/out/";
    run.UseVolumes(volumes);

    run.Run();

    ASSERT_EQ(ui.boxes.size(), c.expectedBoxes.size());
    // Each box comes with the id a front end without a person answers by, naming its text.
    std::size_t question = 0, notice = 0;
    for (const Box& box : ui.boxes)
    {
        if (box.question)
            EXPECT_EQ(box.text, QuestionText(ui.questions.at(question++)));
        else
            EXPECT_EQ(box.text, NoticeText(ui.notices.at(notice++)));
    }
    EXPECT_EQ(question, ui.questions.size());
    EXPECT_EQ(notice, ui.notices.size());
    for (size_t i = 0; i < ui.boxes.size(); ++i)
    {
        EXPECT_EQ(ui.boxes[i].question, c.expectedBoxes[i].question) << i;
        EXPECT_EQ(ui.boxes[i].text, c.expectedBoxes[i].text) << i;
        EXPECT_EQ(ui.boxes[i].caption, c.expectedBoxes[i].caption) << i;
        EXPECT_EQ(ui.boxes[i].defaultYes, c.expectedBoxes[i].defaultYes) << i;
    }
    ASSERT_EQ(ui.focused.size(), 1u);
    EXPECT_EQ(ui.focused[0], c.expectedFocus);
    EXPECT_TRUE(ui.buildingStates.empty()) << "a refused run never enters Building";
    EXPECT_TRUE(ui.stopButtonStates.empty());
    EXPECT_TRUE(ui.walkEnds.empty());
    EXPECT_TRUE(ui.viewerShows.empty());
    EXPECT_TRUE(ui.targetHistory.isEmpty());
    EXPECT_FALSE(ui.target.endsWith(' ')) << "trimmed text written back";
    EXPECT_FALSE(ui.results.startsWith(' '));
    if (c.existingResults)
    {
        EXPECT_EQ(ReadBytes(root + "/" + c.resultsRel), QByteArray("old"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Checks, RefusalTest,
    ::testing::Values(RefusalCase{"TargetVoid",
                                  "<none>",
                                  "out/list.txt",
                                  false,
                                  {},
                                  {Info(text::kTargetVoid)},
                                  Field::TargetFolder},
                      RefusalCase{"TargetMissing",
                                  "nope",
                                  "out/list.txt",
                                  false,
                                  {},
                                  {Info(text::kTargetMissing)},
                                  Field::TargetFolder},
                      RefusalCase{"NoResultsDeclined",
                                  "target",
                                  "",
                                  false,
                                  {false},
                                  {Ask(text::kNoResultsFile, text::kConfirmation)},
                                  Field::ResultsFile},
                      RefusalCase{"NoResultsThenNoFileNameDeclined",
                                  "target",
                                  "",
                                  false,
                                  {true, false},
                                  {Ask(text::kNoResultsFile, text::kConfirmation),
                                   Ask(text::kNoFileName, text::kFileConfirmation)},
                                  Field::ResultsFile},
                      RefusalCase{"NoFolderPart",
                                  "target",
                                  "!list.txt",
                                  false,
                                  {},
                                  {Info(text::kPathInvalid)},
                                  Field::ResultsFile},
                      RefusalCase{"ParentMissingToo",
                                  "target",
                                  "a/b/list.txt",
                                  false,
                                  {},
                                  {Info(text::kPathInvalid)},
                                  Field::ResultsFile},
                      RefusalCase{"FolderOnlyDeclined",
                                  "target",
                                  "out/",
                                  false,
                                  {false},
                                  {Ask(text::kNoFileName, text::kFileConfirmation)},
                                  Field::ResultsFile},
                      RefusalCase{"NotTextDeclined",
                                  "target",
                                  "out/list.log",
                                  false,
                                  {false},
                                  {Ask(text::kNotText, text::kFileConfirmation)},
                                  Field::ResultsFile},
                      RefusalCase{"ResultsOnCdOrDvd",
                                  "target",
                                  "out/list.txt",
                                  false,
                                  {},
                                  {Info(text::kOnCdDrive)},
                                  Field::ResultsFile,
                                  true},
                      RefusalCase{"OnCdBeforeTheTextQuestion",
                                  "target",
                                  "out/list.log",
                                  false,
                                  {},
                                  {Info(text::kOnCdDrive)},
                                  Field::ResultsFile,
                                  true},
                      RefusalCase{"ReplaceDeclinedNoIsDefault",
                                  "target",
                                  "out/list.txt",
                                  true,
                                  {false},
                                  {Ask(text::kReplace, text::kReplaceConfirmation, false)},
                                  Field::ResultsFile}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(BuildRunTest, BuildWhileBuildingDoesNothing)
{
    ui.building_ = true;
    ui.target = "  " + target;
    run.Run();
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(ui.positions.empty());
    EXPECT_EQ(ui.target, "  " + target) << "not even trimmed";
}

// --- Successful runs ------------------------------------------------------------------------

TEST_F(BuildRunTest, WalkWithoutLinesWritesHeaderTypeTwoEmptyLinesAndEnd)
{
    UseEmptyListing();
    ui.open = true;
    run.Run();

    const QString path = root + "/out/list.txt";
    EXPECT_EQ(ReadBytes(path),
              Utf16File({kHeader, "File type: No special types", "", "", "______  END  ______"}));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ui.opened, QStringList{path});
    EXPECT_TRUE(ui.viewerShows.empty()) << "Open ticked: the shell opens it instead";
    EXPECT_EQ(ui.positions,
              (std::vector<int>{0, kProgressWalkDone, kProgressFinishing, kProgressMax}));
    EXPECT_EQ(ui.walkEnds, std::vector<WalkEnd>{WalkEnd::Complete});
    EXPECT_EQ(ui.buildingStates, (std::vector<bool>{true, false}));
    EXPECT_EQ(ui.stopButtonStates, (std::vector<bool>{true, false}));
    EXPECT_EQ(ui.resultsHistory, QStringList{path});
    EXPECT_EQ(run.LastSavePath, root + "/out/");
    ExpectIdleAfterRun(ui, run);
}

TEST_F(BuildRunTest, ViewerShowsTheResultsWhenNoProgramOpensThem)
{
    WriteBytes(target + "/a.txt", "x");
    ui.open = true;
    ui.openSucceeds = false;
    run.Run();

    const QString path = root + "/out/list.txt";
    EXPECT_EQ(ui.opened, QStringList{path});
    ASSERT_EQ(ui.viewerShows.size(), 1u);
    EXPECT_EQ(ui.viewerShows[0], DecodeUtf16File(ReadBytes(path)));
    EXPECT_EQ(ui.resultsHistory, QStringList{path}) << "the file was written all the same";
    ExpectIdleAfterRun(ui, run);
}

TEST_F(BuildRunTest, ViewerGetsExactLinesWhenOpenNotTicked)
{
    WriteBytes(target + "/a.txt", "x");
    ui.opts.OtherTypes = " TXT ; .log ";
    ui.opts.MediaFiles = ui.opts.ProgramFiles = true;
    ui.opts.NamePatterns = "a*";
    run.Run();

    ASSERT_EQ(ui.viewerShows.size(), 1u);
    const QStringList& lines = ui.viewerShows[0];
    EXPECT_EQ(lines, DecodeUtf16File(ReadBytes(root + "/out/list.txt")));
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], kHeader);
    EXPECT_EQ(lines[1],
              "File type: " + ui.opts.OtherTypes + " Vedio files Program files;  File name: a*");
    EXPECT_EQ(lines[2], "");
    EXPECT_TRUE(lines.contains("[" + target + "]"));
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines.last(), "______  END  ______");
}

TEST_F(BuildRunTest, EmptyResultsPathAsksTwiceAndShowsViewerWithoutSaving)
{
    UseEmptyListing();
    ui.results = "";
    ui.resultsHistory = {"/old/list.txt"};
    run.LastSavePath = "/old/";
    ui.answers = {true, true};
    run.Run();

    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].text, text::kNoResultsFile);
    EXPECT_EQ(ui.boxes[1].text, text::kNoFileName);
    ASSERT_EQ(ui.viewerShows.size(), 1u);
    EXPECT_EQ(ui.viewerShows[0].last(), "______  END  ______");
    EXPECT_EQ(ui.resultsHistory, QStringList{"/old/list.txt"});
    EXPECT_EQ(run.LastSavePath, "/old/");
    EXPECT_EQ(ui.targetHistory, QStringList{target});
    ExpectIdleAfterRun(ui, run);
}

TEST_F(BuildRunTest, MissingResultsFolderWithExistingParentIsCreated)
{
    UseEmptyListing();
    ui.results = root + "/out/new/list.txt";
    run.Run();
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(QFile::exists(ui.results));
    EXPECT_EQ(run.LastSavePath, root + "/out/new/");
}

TEST_F(BuildRunTest, ExtensionQuestionIgnoresCaseOfTxt)
{
    UseEmptyListing();
    ui.results = root + "/out/List.TXT";
    run.Run();
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(QFile::exists(ui.results));

    ScriptedUi ui2;
    ui2.opts.SkipEmptyFolders = true;
    ui2.target = target;
    ui2.results = root + "/out/list.log";
    ui2.answers = {true};
    TBuildRun run2(ui2);
    run2.Run();
    ASSERT_EQ(ui2.boxes.size(), 1u);
    EXPECT_EQ(ui2.boxes[0].text, text::kNotText);
    EXPECT_TRUE(QFile::exists(ui2.results));
}

TEST_F(BuildRunTest, ReplaceAnsweredYesReplacesTheFile)
{
    UseEmptyListing();
    WriteBytes(ui.results, "old content");
    ui.answers = {true};
    run.Run();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_FALSE(ui.boxes[0].defaultYes);
    EXPECT_TRUE(ReadBytes(ui.results).startsWith("\xFF\xFE"));
}

TEST_F(BuildRunTest, HistoriesDropCaseInsensitiveDuplicateAndPutNewOnTop)
{
    UseEmptyListing();
    ui.targetHistory = {"/elsewhere", target.toUpper(), target.toLower()};
    ui.resultsHistory = {(root + "/OUT/LIST.TXT"), "/x/y.txt"};
    run.Run();
    EXPECT_EQ(ui.targetHistory, (QStringList{target, "/elsewhere", target.toLower()}));
    EXPECT_EQ(ui.targetSelected, 0);
    EXPECT_EQ(ui.resultsHistory, (QStringList{root + "/out/list.txt", "/x/y.txt"}));
    EXPECT_EQ(ui.resultsSelected, 0);
}

// --- Append ---------------------------------------------------------------------------------

struct AppendCase
{
    const char* name;
    QByteArray oldBytes;
    QStringList oldLines;
};

class AppendTest : public BuildRunTest, public ::testing::WithParamInterface<AppendCase>
{
};

TEST_P(AppendTest, OldLinesEmptyLineThenNewLinesInUtf16WithOneMark)
{
    UseEmptyListing();
    ui.append = true;
    WriteBytes(ui.results, GetParam().oldBytes);
    run.Run();

    EXPECT_TRUE(ui.boxes.empty()) << "no REPLACE question with Append";
    QStringList expected = GetParam().oldLines;
    expected << "" << kHeader << "File type: No special types"
             << ""
             << ""
             << "______  END  ______";
    EXPECT_EQ(ReadBytes(ui.results), Utf16File(expected));
}

INSTANTIATE_TEST_SUITE_P(
    OldFiles, AppendTest,
    ::testing::Values(
        AppendCase{"OurOwnFile", Utf16File({"head", "", "  |- é.txt"}), {"head", "", "  |- é.txt"}},
        AppendCase{
            "Utf8NoMarkMixedBreaks", "one\r\ntwo\nthree\rfour", {"one", "two", "three", "four"}},
        AppendCase{"Utf8MarkFinalBreak",
                   "\xEF\xBB\xBF"
                   "caf\xC3\xA9\n",
                   {"café"}},
        AppendCase{"Utf16BigEndian",
                   QByteArray("\xFE\xFF\x00h\x00i\x00\r\x00\n\x00\r\x00\n", 14),
                   {"hi", ""}},
        // An old file in a one-byte code page: rewritten in UTF-16 with every letter kept.
        AppendCase{"Latin1NoMark", "caf\xE9\r\n\xA7 1", {"café", "§ 1"}},
        AppendCase{"EmptyFile", "", {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(BuildRunTest, UnreadableOldFileIsReportedAndRunReturnsToIdle)
{
    // Reading /proc/self/mem from offset 0 fails with EIO: a real read error even for root.
    ui.results = "/proc/self/mem";
    ui.append = true;
    ui.answers = {true, true}; // not a TEXT file; low space on /proc
    run.Run();

    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(ui.viewerShows.empty());
    EXPECT_TRUE(ui.opened.isEmpty());
    EXPECT_EQ(ui.chooserCalls, 0);
    EXPECT_TRUE(ui.resultsHistory.isEmpty());
    EXPECT_EQ(ui.positions.back(), kProgressMax);
    ExpectIdleAfterRun(ui, run);
}

// --- Stop -----------------------------------------------------------------------------------

TEST_F(BuildRunTest, StopWritesPartialListingWithStoppedTrailer)
{
    for (int i = 0; i < 30; ++i)
        WriteBytes(QString("%1/f%2.txt").arg(target).arg(i, 2, 10, QChar('0')), "");
    for (long long stopAt : {1LL, 10LL})
    {
        SCOPED_TRACE(stopAt);
        ui.answers = {true}; // REPLACE on the second round
        ui.onEntry = [&](long long n)
        {
            if (n == stopAt)
                run.RequestStop();
        };
        ui.entries = 0;
        ui.walkEnds.clear();
        run.Run();
        EXPECT_EQ(ui.walkEnds, std::vector<WalkEnd>{WalkEnd::Stopped});
        const QStringList lines = DecodeUtf16File(ReadBytes(ui.results));
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), "______  STOPPED by User  ______");
        EXPECT_EQ(ui.entries, stopAt) << "no entry is taken after the stop";
        EXPECT_LT(lines.size(), 30 + 6);
        EXPECT_EQ(ui.resultsHistory.first(), ui.results)
            << "a stopped build is saved like a whole one";
    }
}

// --- Failed writes --------------------------------------------------------------------------

TEST_F(BuildRunTest, ResultsPathNamingAFolderTakesFailurePath)
{
    UseEmptyListing();
    ASSERT_TRUE(QDir().mkpath(root + "/out/sub"));
    ui.results = root + "/out/sub";
    ui.answers = {true}; // not a TEXT file
    const QString other = root + "/out/other.txt";
    ui.chosenFiles = {other};
    run.Run();

    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].text, text::kFailToSave);
    EXPECT_EQ(ui.notices, std::vector<Notice>{Notice::FailToSave});
    EXPECT_EQ(ui.boxes[1].caption, text::kInformation);
    EXPECT_TRUE(QFileInfo(root + "/out/sub").isDir());
    EXPECT_TRUE(ReadBytes(other).startsWith("\xFF\xFE"));
    EXPECT_EQ(ui.resultsHistory, QStringList{other});
}

TEST_F(BuildRunTest, ReadOnlyVolumeKeepsOldFileAndOffersAnotherFile)
{
    TmpfsMount mount(root + "/ro", "size=1m");
    if (!mount.ok())
        GTEST_SKIP() << "cannot mount tmpfs here: " << mount.error().toStdString();
    const QString path = root + "/ro/list.txt";
    WriteBytes(path, "precious");
    ASSERT_TRUE(mount.remountReadOnly()) << mount.error().toStdString();
    UseEmptyListing();
    ui.results = path;
    ui.answers = {true, true}; // REPLACE; low space (a read-only tmpfs may report none)
    run.Run();

    EXPECT_EQ(ReadBytes(path), QByteArray("precious"));
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ(ui.boxes.back().text, text::kFailToSave);
    EXPECT_EQ(ui.chooserCalls, 1);
    ASSERT_EQ(ui.viewerShows.size(), 1u) << "cancelled: the lines go to the viewer";
    EXPECT_EQ(ui.viewerShows[0].last(), "______  END  ______");
    EXPECT_TRUE(ui.resultsHistory.isEmpty());
    EXPECT_TRUE(run.LastSavePath.isEmpty());
    ExpectIdleAfterRun(ui, run);
}

TEST_F(BuildRunTest, FullVolumeKeepsOldFileIntact)
{
    TmpfsMount mount(root + "/full", "size=1m");
    if (!mount.ok())
        GTEST_SKIP() << "cannot mount tmpfs here: " << mount.error().toStdString();
    const QString path = root + "/full/list.txt";
    const QByteArray old = Utf16File({"old line"});
    WriteBytes(path, old);
    FillVolume(root + "/full/filler");
    EXPECT_LT(AvailableDiskSpace(path), kLowSpaceLimit);
    for (int i = 0; i < 200; ++i) // enough lines that the new file cannot fit in what is left
        WriteBytes(QString("%1/file-with-a-fairly-long-name-%2.txt").arg(target).arg(i), "");

    ui.results = path;
    ui.answers = {true, true}; // REPLACE, low space
    ui.chosenFiles = {""};
    run.Run();

    ASSERT_GE(ui.boxes.size(), 3u);
    EXPECT_EQ(ui.boxes[1].text, text::kLowSpace);
    EXPECT_EQ(ui.boxes[1].caption, text::kLowSpaceConfirmation);
    EXPECT_EQ(ui.boxes[2].text, text::kFailToSave);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(QDir(root + "/full").entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary file left behind";
    ASSERT_EQ(ui.viewerShows.size(), 1u);
    EXPECT_TRUE(ui.resultsHistory.isEmpty());
}

// The same as the full volume above for any user: the file-size limit makes the write fail
// half-way. The old file stays whole, the failure is reported and another file is offered.
TEST_F(BuildRunTest, WriteFailingHalfWayKeepsOldFileAndOffersAnotherFile)
{
    const QString path = ui.results;
    const QByteArray old = Utf16File({"old line"});
    WriteBytes(path, old);
    for (int i = 0; i < 200; ++i)
        WriteBytes(QString("%1/file-with-a-fairly-long-name-%2.txt").arg(target).arg(i), "");
    ui.answers = {true}; // REPLACE
    ui.chosenFiles = {""};
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        run.Run();
    }

    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].text, text::kReplace);
    EXPECT_EQ(ui.boxes[1].text, text::kFailToSave);
    EXPECT_EQ(ui.boxes[1].caption, text::kInformation);
    EXPECT_EQ(ui.chooserCalls, 1);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(QDir(root + "/out").entryList(QDir::Files | QDir::Hidden), QStringList{"list.txt"})
        << "no temporary file left behind";
    ASSERT_EQ(ui.viewerShows.size(), 1u) << "cancelled: the lines go to the viewer";
    EXPECT_EQ(ui.viewerShows[0].size(), 200 + 6);
    EXPECT_TRUE(ui.resultsHistory.isEmpty());
    EXPECT_TRUE(run.LastSavePath.isEmpty());
    ExpectIdleAfterRun(ui, run);
}

// --- The user's environment at the time of each build ---------------------------------------

// Sets TZ for one scope and gives the old value back; the C library reads it again at tzset().
class ZoneScope
{
public:
    explicit ZoneScope(const char* zone)
        : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};

// A window left open across a change of the UTC offset (daylight saving, or travel) dates the
// next build with the offset in force then, not the one of the program's start.
TEST_F(BuildRunTest, EachBuildTakesTheUtcOffsetInForceWhenItStarts)
{
    const QString file = target + "/a.txt";
    WriteBytes(file, "");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2021, 3, 7), QTime(14, 5, 9), Qt::UTC),
                                  QFileDevice::FileModificationTime));
    }
    ui.opts.ShowDate = true;
    const std::pair<const char*, const char*> rounds[] = {
        {"UTC0", "  |- a.txt   2021/3/7 14:05:09"},
        {"JST-9", "  |- a.txt   2021/3/7 23:05:09"},
        {"EST5", "  |- a.txt   2021/3/7 9:05:09"}};
    for (const auto& [zone, line] : rounds)
    {
        SCOPED_TRACE(zone);
        ZoneScope scope(zone);
        ui.answers = {true}; // REPLACE on the later rounds
        run.Run();
        const QStringList lines = DecodeUtf16File(ReadBytes(ui.results));
        ASSERT_GT(lines.size(), 4);
        EXPECT_EQ(lines[4], line);
    }
}

// "~" and "~/" in the two boxes are the home folder, as a shell would read them; "~x" stays.
TEST_F(BuildRunTest, LeadingTildeInTheBoxesIsTheHomeFolder)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    ASSERT_TRUE(QDir().mkpath(home.path() + "/music"));
    WriteBytes(home.path() + "/music/song.mp3", "");
    const QString before = QDir::currentPath();
    QDir::setCurrent(root);
    ui.target = " ~/music ";
    ui.results = "~/music.txt";
    run.Run();
    QDir::setCurrent(before);
    qputenv("HOME", oldHome);

    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front().text.toStdString();
    EXPECT_EQ(ui.target, home.path() + "/music");
    EXPECT_EQ(ui.results, home.path() + "/music.txt");
    const QStringList lines = DecodeUtf16File(ReadBytes(home.path() + "/music.txt"));
    ASSERT_GT(lines.size(), 4);
    EXPECT_EQ(lines[3], "[" + home.path() + "/music]");
    EXPECT_FALSE(QFileInfo::exists(root + "/~")) << "no folder literally named ~";
    EXPECT_EQ(ui.resultsHistory, QStringList{home.path() + "/music.txt"});
}

// --- Path terms -----------------------------------------------------------------------------

// The folder of a results path (LastSavePath, the viewer's Save As) keeps its last "/".
TEST(PathTerms, FolderPartKeepsTheLastSlash)
{
    EXPECT_EQ(ExtractFilePath("/out/list.txt"), "/out/");
    EXPECT_EQ(ExtractFilePath("/list.txt"), "/");
    EXPECT_EQ(ExtractFilePath("list.txt"), "");
}

// --- Volumes --------------------------------------------------------------------------------

// --- What the results path names -----------------------------------------------------------

mode_t KindOf(const QString& path)
{
    struct stat st;
    return ::lstat(path.toUtf8().constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Watches a FIFO for a reader: a write end opened without blocking succeeds only while
// somebody has the FIFO open for reading. Opening it also frees a reader stuck in open().
class FifoReaderWatch
{
public:
    explicit FifoReaderWatch(const QString& path)
        : m_path(path.toUtf8())
        , m_thread(
              [this]
              {
                  while (!m_done)
                  {
                      const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
                      if (fd >= 0)
                      {
                          m_readerSeen = true;
                          ::close(fd);
                      }
                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  }
              })
    {
    }
    ~FifoReaderWatch()
    {
        m_done = true;
        m_thread.join();
    }
    bool ReaderSeen() const { return m_readerSeen; }

private:
    QByteArray m_path;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_readerSeen{false};
    std::thread m_thread;
};

// A FIFO, a socket or (as root) a device at the results path: refused with the general error
// report before anything is listed, never opened, never replaced; Append and Replace alike.
TEST_F(BuildRunTest, SpecialFilesAtTheResultsPathAreRefusedAndKept)
{
    struct Node
    {
        const char* name;
        mode_t kind;
    };
    std::vector<Node> nodes = {{"fifo", S_IFIFO}, {"socket", S_IFSOCK}};
    if (::geteuid() == 0)
        nodes.push_back({"device", S_IFCHR});
    for (const Node& node : nodes)
    {
        for (const bool append : {true, false})
        {
            SCOPED_TRACE(std::string(node.name) + (append ? " append" : " replace"));
            ScriptedUi u;
            u.target = target;
            u.results = root + "/out/" + node.name + (append ? "-a" : "-r") + ".txt";
            u.append = append;
            u.answers = {true, true, true}; // any question would be answered Yes
            const QByteArray path = u.results.toUtf8();
            int socketFd = -1;
            if (node.kind == S_IFIFO)
                ASSERT_EQ(::mkfifo(path.constData(), 0644), 0);
            else if (node.kind == S_IFCHR)
                ASSERT_EQ(::mknod(path.constData(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
            else
            {
                socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                ASSERT_LT(path.size(), qsizetype(sizeof address.sun_path));
                std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
                ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address),
                          0);
            }
            TBuildRun r(u);
            {
                std::optional<FifoReaderWatch> watch;
                if (node.kind == S_IFIFO)
                    watch.emplace(u.results);
                r.Run();
                if (watch)
                {
                    EXPECT_FALSE(watch->ReaderSeen()) << "the FIFO was opened for reading";
                }
            }
            if (socketFd >= 0)
                ::close(socketFd);
            EXPECT_EQ(KindOf(u.results), node.kind);
            ASSERT_EQ(u.errors.size(), 1);
            EXPECT_TRUE(u.errors[0].contains("is not a regular file")) << u.errors[0].toStdString();
            EXPECT_EQ(u.focused, std::vector<Field>{Field::ResultsFile});
            EXPECT_TRUE(u.buildingStates.empty()) << "refused before the walk";
            EXPECT_TRUE(u.boxes.empty());
        }
    }
}

// A link to nothing is not followed; a link to a regular file is written through.
TEST_F(BuildRunTest, ResultsPathLinksToNothingAreRefusedLinksToFilesWrittenThrough)
{
    const QString missing = root + "/out/missing.txt";
    const QString dangling = root + "/out/dangling.txt";
    ASSERT_EQ(::symlink(missing.toUtf8().constData(), dangling.toUtf8().constData()), 0);
    for (const bool append : {true, false})
    {
        ScriptedUi u;
        u.target = target;
        u.results = dangling;
        u.append = append;
        u.answers = {true, true};
        TBuildRun r(u);
        r.Run();
        EXPECT_FALSE(QFileInfo::exists(missing)) << "the link's target was made";
        EXPECT_EQ(KindOf(dangling), S_IFLNK);
        ASSERT_EQ(u.errors.size(), 1);
        EXPECT_TRUE(u.errors[0].contains("symbolic link to a file that does not exist"));
        EXPECT_TRUE(u.buildingStates.empty());
    }

    const QString real = root + "/out/real.txt";
    const QString link = root + "/out/link.txt";
    WriteBytes(real, Utf16File({"old"}));
    ASSERT_EQ(::symlink(real.toUtf8().constData(), link.toUtf8().constData()), 0);
    UseEmptyListing();
    ui.results = link;
    ui.append = true;
    run.Run();
    EXPECT_TRUE(ui.errors.isEmpty());
    EXPECT_EQ(KindOf(link), S_IFLNK);
    EXPECT_EQ(DecodeUtf16File(ReadBytes(real)),
              QStringList({"old", "", kHeader, "File type: No special types", "", "",
                           "______  END  ______"}));
}

// Another build holding the lock: this one waits its bounded time, then refuses plainly and
// keeps its listing for the user; the file is untouched. Once free, the append goes through.
TEST_F(BuildRunTest, BuildWaitsForTheResultsLockThenRefuses)
{
    const QString results = root + "/out/list.txt";
    WriteBytes(results, Utf16File({"old"}));
    UseEmptyListing();
    ui.append = true;
    run.ResultsLockWaitMs = 300;
    {
        auto held = platform::ResultsLock::Acquire(results, 0, {});
        ASSERT_NE(held, nullptr);
        run.Run();
        EXPECT_EQ(DecodeUtf16File(ReadBytes(results)), QStringList{"old"});
        ASSERT_EQ(ui.errors.size(), 1);
        EXPECT_TRUE(ui.errors[0].contains("being written by another build"));
        ASSERT_EQ(ui.viewerShows.size(), 1u);
        EXPECT_EQ(ui.viewerShows[0].size(), 5);
        EXPECT_TRUE(ui.resultsHistory.isEmpty());
        ExpectIdleAfterRun(ui, run);
    }
    run.Run();
    EXPECT_EQ(ui.errors.size(), 1);
    EXPECT_EQ(DecodeUtf16File(ReadBytes(results)).size(), 1 + 1 + 5);
}

TEST(VolumeTest, CdDriveAndSpaceOfOrdinaryAndMissingPaths)
{
    QTemporaryDir tmp;
    const platform::VolumeQuery volumes;
    EXPECT_FALSE(volumes.isOnCd(""));
    EXPECT_FALSE(volumes.isOnCd(tmp.path() + "/not/yet/there.txt"));
    EXPECT_EQ(AvailableDiskSpace(""), std::numeric_limits<std::uint64_t>::max());
    const std::uint64_t here = AvailableDiskSpace(tmp.path());
    EXPECT_GT(here, 0u);
    EXPECT_LT(here, std::numeric_limits<std::uint64_t>::max());
    // A missing file is measured on the volume of its nearest existing folder.
    const std::uint64_t missing = AvailableDiskSpace(tmp.path() + "/a/b/c.txt");
    EXPECT_LT(missing, std::numeric_limits<std::uint64_t>::max());
}

} // namespace
} // namespace ornivo::test
