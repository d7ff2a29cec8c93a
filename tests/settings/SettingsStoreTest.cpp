// The settings store against its real file: value names, kinds, defaults, load/save order,
// error scopes, and the file's own safety (escapes, damaged files, locking).
#include "settings/SettingsStore.h"
#include "platform/linux/RegistryFileKey.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace ornivo;

namespace
{

// The head that the parser requires, with the section line of the store's key. Value lines can
// follow it directly, so test bodies hold nothing but values.
const char* kHead =
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Velmorant\\Ornivo]\n";

// Each test gets its own temporary folder. The Velmorant folder below it does not exist until
// writeFile or the store creates it, so a test that writes nothing starts as a first run.
class StoreTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Velmorant/Ornivo.reg")); }
    // Replaces the whole file, since opening with WriteOnly truncates it. A failed ASSERT leaves
    // only this helper and not the calling test.
    void writeFile(const QString& body)
    {
        QDir().mkpath(dir.filePath(QStringLiteral("Velmorant")));
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(kHead) + body.toUtf8());
    }
    QString fileText()
    {
        QFile f(path());
        // A file that cannot be opened reads as empty text, so checks that a value is gone are
        // best paired with one that another value is there.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // A fresh load into records holding the initial values.
    bool load(TAppSettings& app, TStoredSettings& s)
    {
        // A new store object serves each load, so what comes back has gone through the file and
        // was not remembered by an earlier object.
        return TSettingsStore(path()).ReadSettings(app, s);
    }
};

// Builds history values in the file's syntax: numbered("File", 0, 1) gives "File0"="/d0" and
// "File1"="/d1". Both ends of the range are included, so 0 to 12 makes thirteen entries.
QString numbered(const char* prefix, int from, int to)
{
    QString body;
    for (int i = from; i <= to; ++i)
        body += QStringLiteral("\"%1%2\"=\"/d%2\"\n").arg(QLatin1String(prefix)).arg(i);
    return body;
}

} // namespace

TEST_F(StoreTest, FirstStartCreatesTheKeyAndKeepsEveryInitialValue)
{
    TAppSettings app;
    TStoredSettings s;
    // A file that does not exist yet counts as a successful load. The load creates it, but writes
    // no history entry into it.
    EXPECT_TRUE(load(app, s));
    EXPECT_TRUE(QFile::exists(path()));
    EXPECT_TRUE(s.TargetFolderHistory.isEmpty());
    EXPECT_TRUE(app.AutoResultsName);
    EXPECT_TRUE(app.ExplorerMenu);
    EXPECT_EQ(app.SavePathMode, FollowTargetFolder);
    EXPECT_EQ(s.Options.DateKind, 2);
    EXPECT_TRUE(s.Options.SkipSystem);
    EXPECT_FALSE(fileText().contains(QLatin1String("Folder0")));
}

TEST_F(StoreTest, HistoryStopsAtTheFirstGapAndCloseDeletesOnlyUpToIt)
{
    // Folder2 is left out on purpose. Reading counts upwards from 0 and stops at the first number
    // not found, so /d is never loaded.
    writeFile(QStringLiteral("\"Folder0\"=\"/a\"\n\"Folder1\"=\"/b\"\n\"Folder3\"=\"/d\"\n"));
    TAppSettings app;
    TStoredSettings s;
    ASSERT_TRUE(load(app, s));
    EXPECT_EQ(s.TargetFolderHistory, (QStringList{"/a", "/b"}));
    // Saving one entry overwrites Folder0 and then deletes upwards: Folder1 goes, Folder2 is not
    // there and ends the deletion, and Folder3 stays.
    s.TargetFolderHistory = {"/x"};
    QString error;
    ASSERT_TRUE(TSettingsStore(path()).WriteSettings(s, &error)) << error.toStdString();
    const QString text = fileText();
    EXPECT_TRUE(text.contains(QLatin1String("\"Folder0\"=\"/x\"")));
    EXPECT_FALSE(text.contains(QLatin1String("\"Folder1\"")));
    EXPECT_TRUE(
        text.contains(QLatin1String("\"Folder3\"=\"/d\""))); // beyond the gap: never touched
}

TEST_F(StoreTest, LoadKeepsTenAndDeletesTheRestFromTheKey)
{
    // Thirteen folders exceed the limit of ten, while four files stay below it and must all be
    // kept.
    writeFile(numbered("Folder", 0, 12) + numbered("File", 0, 3));
    TAppSettings app;
    TStoredSettings s;
    ASSERT_TRUE(load(app, s));
    EXPECT_EQ(s.TargetFolderHistory.size(), 10);
    EXPECT_EQ(s.TargetFolderHistory.last(), QStringLiteral("/d9"));
    EXPECT_EQ(s.ResultsFileHistory.size(), 4);
    // The load itself changes the file: entries 10 to 12 are deleted from it without any save.
    for (const char* gone : {"Folder10", "Folder11", "Folder12"})
        EXPECT_FALSE(fileText().contains(QLatin1String(gone))) << gone;
    EXPECT_TRUE(fileText().contains(QLatin1String("Folder9")));
}

TEST_F(StoreTest, SaveWritesTheFirstTenAndDeletesStaleEntriesUntilAGap)
{
    // Folder0 to Folder13 are stored without a gap, 14 is absent and 15 follows. Saving twelve
    // entries writes 0 to 9, drops /n10 and /n11, deletes 10 to 13 and stops at 14, so Folder15
    // survives.
    writeFile(numbered("Folder", 0, 13) + QStringLiteral("\"Folder15\"=\"/keep\"\n")
              + numbered("File", 0, 2));
    TStoredSettings s;
    for (int i = 0; i < 12; ++i)
        s.TargetFolderHistory << QStringLiteral("/n%1").arg(i);
    QString error;
    ASSERT_TRUE(TSettingsStore(path()).WriteSettings(s, &error));
    const QString text = fileText();
    EXPECT_TRUE(text.contains(QLatin1String("\"Folder9\"=\"/n9\"")));
    // File0 is in the list because the saved record has an empty file history, which deletes the
    // stored one instead of leaving it alone.
    for (const char* gone : {"Folder10", "Folder11", "Folder13", "\"File0\""})
        EXPECT_FALSE(text.contains(QLatin1String(gone))) << gone;
    EXPECT_TRUE(text.contains(QLatin1String("Folder15")));
}

TEST_F(StoreTest, SavePathNumbersMapToModes)
{
    // Only 1 and 2 have modes of their own; any other number tried here, negative or too large,
    // falls back to the default save path and does not fail the load.
    const std::pair<int, int> cases[] = {{1, AlwaysLastSavePath},     {2, FollowTargetFolder},
                                         {0, AlwaysDefaultSavePath},  {3, AlwaysDefaultSavePath},
                                         {99, AlwaysDefaultSavePath}, {-1, AlwaysDefaultSavePath}};
    for (const auto& [stored, mode] : cases)
    {
        // The cast turns -1 into ffffffff, and the padding gives the eight hex digits used for a
        // dword, so 99 is written as 00000063.
        writeFile(QStringLiteral("\"SavePath\"=dword:%1\n")
                      .arg(quint32(stored), 8, 16, QLatin1Char('0')));
        TAppSettings app;
        TStoredSettings s;
        EXPECT_TRUE(load(app, s));
        EXPECT_EQ(app.SavePathMode, mode) << "stored " << stored;
    }
}

TEST_F(StoreTest, ValueOfTheWrongKindStopsTheLoadSilently)
{
    // "Case" holds a string where a number is expected. The values after it are valid and differ
    // from the initial ones, so a load that carried on would show as ShowSize on and SkipHidden
    // off.
    writeFile(
        QStringLiteral("\"Wholeword\"=dword:00000001\n\"Case\"=\"1\"\n\"Filesize\"=dword:00000001\n"
                       "\"Hiddenfile\"=dword:00000000\n"));
    TAppSettings app;
    TStoredSettings s;
    EXPECT_FALSE(load(app, s));
    EXPECT_TRUE(s.Options.WholeWord); // loaded before the failure
    EXPECT_FALSE(s.Options.CaseSensitive);
    EXPECT_FALSE(s.Options.ShowSize); // after it: initial values
    EXPECT_TRUE(s.Options.SkipHidden);
}

TEST_F(StoreTest, WrongKindInAHistoryKeepsTheEntriesBefore)
{
    // Folder1 has the wrong kind, which ends the whole load and not just the list. Setname would
    // switch the automatic name off if it were still reached, so its initial value proves the
    // stop.
    writeFile(QStringLiteral(
        "\"Folder0\"=\"/a\"\n\"Folder1\"=dword:00000001\n\"Setname\"=dword:00000000\n"));
    TAppSettings app;
    TStoredSettings s;
    bool shown = false;
    EXPECT_FALSE(TSettingsStore(path()).ReadSettings(app, s, [&] { shown = true; }));
    EXPECT_FALSE(shown) << "a failed list is neither selected nor shown as loaded";
    EXPECT_EQ(s.TargetFolderHistory, QStringList{"/a"});
    EXPECT_TRUE(app.AutoResultsName);
}

TEST_F(StoreTest, ValuesLoadWithTheirRules)
{
    // The values show which rules apply on loading: the save path gains a final slash, a DateKind
    // of 7 is kept as it is, ffffffff becomes -1, and the spaces in the type list are not trimmed.
    writeFile(QStringLiteral(
        "\"DefaultSavePath\"=\"/out\"\n\"Skin\"=dword:00000007\n\"Filedatetype\"=dword:00000007\n"
        "\"Foldermark\"=dword:ffffffff\n\"Inputtype\"=\"  txt ;doc \"\n"
        "\"Inputname\"=hex(2):61,00,2a,00,00,00\n"));
    TAppSettings app;
    TStoredSettings s;
    ASSERT_TRUE(load(app, s));
    EXPECT_EQ(app.DefaultSavePath, QStringLiteral("/out/"));
    EXPECT_TRUE(app.UseSkin); // any non-zero number is on
    EXPECT_EQ(s.Options.DateKind, 7);
    EXPECT_EQ(s.Options.FolderMark, -1);
    EXPECT_EQ(s.Options.OtherTypes, QStringLiteral("  txt ;doc "));
    EXPECT_EQ(s.Options.NamePatterns, QStringLiteral("a*")); // expandable string, taken literally

    // An empty stored path must neither replace the value already in the record nor turn into "/"
    // through the added slash.
    writeFile(QStringLiteral("\"DefaultSavePath\"=\"\"\n"));
    TAppSettings fresh;
    fresh.DefaultSavePath = QStringLiteral("/kept/");
    ASSERT_TRUE(load(fresh, s));
    EXPECT_EQ(fresh.DefaultSavePath, QStringLiteral("/kept/"));
}

TEST_F(StoreTest, SettingsRoundTripThroughTheFileWithTheirKinds)
{
    TStoredSettings out;
    // These names hold the characters that need care in the file: a backslash, quotes and a line
    // break.
    out.TargetFolderHistory = {QStringLiteral("/m\\x \"q\""), QStringLiteral("/line\nbreak")};
    out.ResultsFileHistory = {QStringLiteral("/r.txt")};
    out.Options.CaseSensitive = true;
    out.Options.OtherTypes = QStringLiteral(" txt ");
    out.Options.DateKind = -1;
    out.Options.SkipSystem = false;
    QString error;
    ASSERT_TRUE(TSettingsStore(path()).WriteSettings(out, &error));
    // The text is checked before loading it back, because a round trip alone would also pass if
    // writer and reader shared the same wrong form. Backslash and quote are escaped inside quotes;
    // the name with a line break is written as hex data, as it cannot stay on one line.
    const QString text = fileText();
    EXPECT_TRUE(text.contains(QLatin1String("\"Case\"=dword:00000001")));
    EXPECT_TRUE(text.contains(QLatin1String("\"Filedatetype\"=dword:ffffffff")));
    EXPECT_TRUE(text.contains(QLatin1String("\"Folder0\"=\"/m\\\\x \\\"q\\\"\"")));
    EXPECT_TRUE(text.contains(QLatin1String("\"Folder1\"=hex(1):")));

    TAppSettings app;
    TStoredSettings in;
    // Loaded into new records, so a value that was not stored would show up as the initial one.
    ASSERT_TRUE(load(app, in));
    EXPECT_EQ(in.TargetFolderHistory, out.TargetFolderHistory);
    EXPECT_EQ(in.ResultsFileHistory, out.ResultsFileHistory);
    EXPECT_TRUE(in.Options.CaseSensitive);
    EXPECT_EQ(in.Options.OtherTypes, QStringLiteral(" txt "));
    EXPECT_EQ(in.Options.DateKind, -1);
    EXPECT_FALSE(in.Options.SkipSystem);
}

TEST_F(StoreTest, AppSettingsAreWrittenOnlyByWriteAppSettings)
{
    TAppSettings app;
    app.AutoResultsName = false;
    app.SavePathMode = AlwaysLastSavePath;
    app.DefaultSavePath = QStringLiteral("/save/");
    TSettingsStore store(path());
    ASSERT_TRUE(store.WriteAppSettings(app));
    QString error;
    // The save of the other settings follows on purpose: it must leave the values of
    // WriteAppSettings in the file. The automatic name is off here, against its initial value, so
    // a reset would be noticed.
    ASSERT_TRUE(store.WriteSettings(TStoredSettings{}, &error));
    const QString text = fileText();
    EXPECT_TRUE(text.contains(QLatin1String("\"Setname\"=dword:00000000")));
    EXPECT_TRUE(text.contains(QLatin1String("\"SavePath\"=dword:00000001")));
    TAppSettings back;
    TStoredSettings s;
    ASSERT_TRUE(load(back, s));
    EXPECT_FALSE(back.AutoResultsName);
    EXPECT_EQ(back.SavePathMode, AlwaysLastSavePath);
    EXPECT_EQ(back.DefaultSavePath, QStringLiteral("/save/"));
}

TEST_F(StoreTest, InstallFolderEndsWithSlashAndDefaultsToTheExecutablesFolder)
{
    // An empty string is a usable value and becomes "/" through the added slash. Only an absent
    // value or one of the wrong kind falls back to the folder of the executable.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("\"Installdir\"=\"/opt/tools\"\n"), QStringLiteral("/opt/tools/")},
        {QStringLiteral("\"Installdir\"=\"/opt/tools/\"\n"), QStringLiteral("/opt/tools/")},
        {QStringLiteral("\"Installdir\"=\"\"\n"), QStringLiteral("/")},
        {QString(), QCoreApplication::applicationDirPath() + u'/'},
        {QStringLiteral("\"Installdir\"=dword:00000001\n"),
         QCoreApplication::applicationDirPath() + u'/'},
    };
    for (const auto& [body, expected] : cases)
    {
        writeFile(body);
        EXPECT_EQ(TSettingsStore(path()).ReadInstallFolder(), expected) << body.toStdString();
    }
}

// Without a usable "Installdir" the executable's own folder, read here from /proc, under a
// real application object as the program has one: never the working folder, also when that
// is "/" (a folder entry started from a file manager) or another folder.
TEST_F(StoreTest, InstallFolderDefaultIsTheExecutablesFolderWhereverStarted)
{
    // QCoreApplication keeps references to argc and argv, so these locals are declared before it
    // and outlive it. The name is an array because argv needs writable characters.
    int argc = 1;
    char name[] = "settings_store_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // Found through /proc and not through Qt's own call, so the expected folder does not come from
    // the function used for it in the other tests.
    const QString exeFolder =
        QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath() + u'/';
    // If the executable lay in "/", the first round could not tell its folder from the working
    // folder.
    ASSERT_NE(exeFolder, QStringLiteral("/"));
    // The working folder belongs to the whole process, so it is noted here and set back at the end
    // for the tests that follow.
    const QString before = QDir::currentPath();
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    for (const QString& workingFolder : {QStringLiteral("/"), elsewhere})
    {
        SCOPED_TRACE(workingFolder.toStdString());
        ASSERT_TRUE(QDir::setCurrent(workingFolder));
        // The second round would otherwise find the file written by the first, and the case
        // without a store would be tried only once.
        QFile::remove(path());
        EXPECT_EQ(TSettingsStore(path()).ReadInstallFolder(), exeFolder) << "no store yet";
        writeFile(QStringLiteral("\"Installdir\"=dword:00000001\n"));
        EXPECT_EQ(TSettingsStore(path()).ReadInstallFolder(), exeFolder) << "wrong kind";
    }
    ASSERT_TRUE(QDir::setCurrent(before));
}

TEST_F(StoreTest, DamagedFileIsKeptAsideNotOverwritten)
{
    QDir().mkpath(dir.filePath(QStringLiteral("Velmorant")));
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first line is not the required header. The Folder0 line is well formed, yet must not be
    // picked out of a file that was rejected.
    f.write("this is not a settings file\n\"Folder0\"=\"/a\"\n");
    f.close();
    TAppSettings app;
    TStoredSettings s;
    TSettingsStore store(path());
    // Capturing has to start before the load and end right after it, so that the text holds only
    // what the load printed.
    testing::internal::CaptureStderr();
    // Damage is not a failed load: the caller gets true and empty histories, and learns of the
    // move only through the notice.
    EXPECT_TRUE(store.ReadSettings(app, s));
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(s.TargetFolderHistory.isEmpty());
    // Found by pattern, since the end of the name is not known beforehand; exactly one match also
    // rules out a second copy.
    const QStringList aside = QDir(dir.filePath(QStringLiteral("Velmorant")))
                                  .entryList({QStringLiteral("Ornivo.reg.bad-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The load reports nothing, so one line on standard error says where the histories went.
    EXPECT_EQ(said.count(u'\n'), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(dir.filePath(QStringLiteral("Velmorant/") + aside.first())))
        << said.toStdString();
    // The window shows the user the same: where the file went, once.
    EXPECT_EQ(store.TakeNotice(),
              QStringLiteral("The settings file %1 could not be read (%2). It was moved "
                             "to %3, and the settings start anew.")
                  .arg(path(), QStringLiteral("no header line"),
                       dir.filePath(QStringLiteral("Velmorant/") + aside.first())));
    // Taking the notice clears it, so a caller that asks again does not show the same message
    // twice.
    EXPECT_EQ(store.TakeNotice(), QString());
    QFile bad(dir.filePath(QStringLiteral("Velmorant/") + aside.first()));
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_TRUE(bad.readAll().startsWith("this is not"));
}

TEST_F(StoreTest, FailuresAreReportedByWriteSettingsOnly)
{
    // The store's folder cannot exist: its parent is a file.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    // Opening for writing creates the file, which then stands where the store would need a folder.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TSettingsStore store(dir.filePath(QStringLiteral("file/Velmorant/Ornivo.reg")));
    QString error;
    EXPECT_FALSE(store.WriteSettings(TStoredSettings{}, &error));
    EXPECT_FALSE(error.isEmpty());
    // The other calls take no error text. The two that read or write settings only return false,
    // and the install folder falls back to its default as if no value were stored.
    EXPECT_FALSE(store.WriteAppSettings(TAppSettings{}));
    TAppSettings app;
    TStoredSettings s;
    EXPECT_FALSE(store.ReadSettings(app, s));
    EXPECT_EQ(store.ReadInstallFolder(), QCoreApplication::applicationDirPath() + u'/');
}

// A save whose write fails half-way (the file-size limit stands in for a full volume, for any
// user) is reported and keeps the store as it was.
TEST_F(StoreTest, SaveFailingHalfWayKeepsTheStore)
{
    writeFile(QStringLiteral("\"Folder0\"=\"/a\"\n"));
    const QString before = fileText();
    TStoredSettings s;
    // Each name is 35 characters long, so ten of them need far more than the 16 bytes the limit
    // leaves above the current size.
    for (int i = 0; i < 10; ++i)
        s.TargetFolderHistory << QStringLiteral("/a/rather/long/folder/name/number/%1").arg(i);
    QString error;
    // Starts as true, so the false checked below can only come from the call.
    bool written = true;
    {
        // The limit lives in its own block, which ends before the results are checked and the file
        // is read again.
        test::FileSizeLimit limit(before.size() + 16);
        ASSERT_TRUE(limit.ok());
        written = TSettingsStore(path()).WriteSettings(s, &error);
    }
    EXPECT_FALSE(written);
    EXPECT_TRUE(error.contains(QLatin1String("Cannot write"))) << error.toStdString();
    EXPECT_EQ(fileText(), before);
}

TEST_F(StoreTest, SecondInstanceHoldingTheLockMakesWritesFail)
{
    writeFile(QStringLiteral("\"Folder0\"=\"/a\"\n"));
    // The test takes the same lock file as the store, whose name is the store's path with .lock
    // added. A second QLockFile object is refused even within one process, so no second program is
    // needed.
    QLockFile other(path() + QStringLiteral(".lock"));
    ASSERT_TRUE(other.tryLock(0));
    TStoredSettings s;
    s.TargetFolderHistory = {QStringLiteral("/b")};
    QString error;
    EXPECT_FALSE(TSettingsStore(path()).WriteSettings(s, &error));
    EXPECT_TRUE(error.contains(QLatin1String("in use")));
    EXPECT_TRUE(fileText().contains(QLatin1String("\"Folder0\"=\"/a\"")));
    // After the release the same save succeeds, so the refusal left nothing behind that blocks
    // later writes.
    other.unlock();
    EXPECT_TRUE(TSettingsStore(path()).WriteSettings(s, &error));
}

// Another instance holding the store is waited for in short steps, the store's Waiting called
// between them (a window serves its events meanwhile): let go during the wait, the store is
// read and written.
TEST_F(StoreTest, WaitForAnotherInstanceCallsWaitingBetweenTries)
{
    writeFile(QStringLiteral("\"Folder0\"=\"/a\"\n"));
    QLockFile other(path() + QStringLiteral(".lock"));
    ASSERT_TRUE(other.tryLock(0));
    TSettingsStore store(path());
    int calls = 0;
    int letGoAt = 3; // calls; 0: never
    // Runs inside the store's wait, on the path of the call being tested, and can therefore
    // release the lock between two tries. With letGoAt at 3 the try after the third call succeeds
    // and no further call follows.
    store.Waiting = [&]
    {
        if (++calls == letGoAt)
            other.unlock();
    };
    TAppSettings app;
    TStoredSettings s;
    EXPECT_TRUE(store.ReadSettings(app, s));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(s.TargetFolderHistory, QStringList{QStringLiteral("/a")});
    // Held for the whole wait: refused after it, with the words for another instance.
    ASSERT_TRUE(other.tryLock(0));
    calls = 0;
    // The counter is raised before it is compared and so begins at 1; 0 never matches and the lock
    // stays held.
    letGoAt = 0;
    QString error;
    EXPECT_FALSE(store.WriteSettings(s, &error));
    EXPECT_TRUE(error.contains(QLatin1String("in use"))) << error.toStdString();
    // The full wait makes about 150 calls (3000 ms / 20 ms). The bound of 50 leaves room for a
    // slow machine and still tells stepwise waiting from a single long one.
    EXPECT_GT(calls, 50); // about every 20 ms for 3 s
    other.unlock();
}

// The text the general error report shows says what is wrong and where; "in use" is kept for
// a lock that another running instance holds (above). Root writes into a folder without write
// bits, so as root the folder is a read-only mount instead; both reach the same refusal.
TEST_F(StoreTest, ErrorTextsSayWhatHappenedWithThePath)
{
    const QString folder = dir.filePath(QStringLiteral("Velmorant"));
    // Declared outside the branch so that the mount lasts through the save below; for other users
    // the pointer stays empty.
    std::unique_ptr<ornivo::test::TmpfsMount> mount;
    if (::geteuid() == 0)
    {
        mount = std::make_unique<ornivo::test::TmpfsMount>(folder, "size=64k");
        ASSERT_TRUE(mount->ok()) << mount->error().toStdString();
        ASSERT_TRUE(mount->remountReadOnly()) << mount->error().toStdString();
    }
    else
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        // Reading and entering the folder remain allowed, so only the lack of write permission can
        // cause the refusal.
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    QString error;
    EXPECT_FALSE(TSettingsStore(path()).WriteSettings(TStoredSettings{}, &error));
    EXPECT_TRUE(error.contains(QLatin1String("not writable"))) << error.toStdString();
    EXPECT_TRUE(error.contains(folder)) << error.toStdString();
    EXPECT_FALSE(error.contains(QLatin1String("in use"))) << error.toStdString();
    // Ends the mount when running as root and does nothing on the empty pointer otherwise. It
    // comes before the permissions are restored, so that they apply to the folder itself.
    mount.reset();
    // Write permission has to return before the next step can create something in the folder, and
    // before the temporary folder can be removed.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Creates a folder named Ornivo.reg. It exists, so the store cannot treat it as a first start,
    // and the error names the full path and not just the folder.
    ASSERT_TRUE(QDir().mkpath(path())); // a folder where the file should be: cannot be read
    EXPECT_FALSE(TSettingsStore(path()).WriteSettings(TStoredSettings{}, &error));
    EXPECT_TRUE(error.contains(QLatin1String("not readable"))) << error.toStdString();
    EXPECT_TRUE(error.contains(path())) << error.toStdString();
}

TEST(RegistryFileSyntax, ParsesTheExportSyntaxAndRejectsGarbage)
{
    std::vector<std::pair<QString, RegistryFileKey::Value>> v;
    // One text covers a comment line, hex data continued on the next line by a backslash, and "@",
    // the value without a name, which comes back with an empty name. A kind the store has no use
    // for is kept as Other and not rejected.
    EXPECT_TRUE(RegistryFileKey::parse(
        QString::fromUtf8(kHead)
            + QStringLiteral("; note\n\"a\"=hex(7):61,00,\\\n  00,00\n@=\"d\"\n"),
        v, nullptr));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].second.kind, RegistryFileKey::Value::Other);
    EXPECT_EQ(v[1].first, QString());
    // Each line breaks one rule: an open quote, nine digits in a dword, digits that are not hex, a
    // bare number, a name without quotes, and text after the value.
    const char* bad[] = {"\"a\"=\"unterminated\n",
                         "\"a\"=dword:123456789\n",
                         "\"a\"=dword:xyz\n",
                         "\"a\"=42\n",
                         "a=\"b\"\n",
                         "\"a\"=\"b\" trailing\n"};
    for (const char* line : bad)
        EXPECT_FALSE(
            RegistryFileKey::parse(QString::fromUtf8(kHead) + QLatin1String(line), v, nullptr))
            << line;
    EXPECT_FALSE(RegistryFileKey::parse(QStringLiteral("\"a\"=\"b\"\n"), v, nullptr)); // no header
}

// Whatever text the store can read comes back the same after the store rewrote its file,
// U+0000 and lone surrogate halves included.
TEST_F(StoreTest, EveryReadableTextSurvivesARewrite)
{
    // QString may hold any 16-bit units, so a text can contain U+0000 at any place or half of a
    // surrogate pair. Such texts are lost if they pass through UTF-8 or a zero-terminated string
    // on the way.
    const QString texts[] = {
        QString(QChar(0)),
        QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
        QStringLiteral("end") + QChar(0),
        QString(QChar(0xD800)) + QStringLiteral("x"),
        QStringLiteral("x") + QChar(0xDC00),
        QStringLiteral("pair \U0001F600 tab\tline\nquote\" back\\"),
        QString(),
    };
    for (const QString& text : texts)
    {
        QString error;
        {
            // This key lives in an inner block: it is closed and destroyed before the second open,
            // which must then take the text from the file and not from memory.
            auto key = RegistryFileKey::open(path(), &error);
            ASSERT_NE(key, nullptr) << error.toStdString();
            ASSERT_TRUE(key->writeString(QStringLiteral("v"), text));
            // The result of close is checked too, so a rewrite that failed is reported here and
            // not as a wrong text later.
            ASSERT_TRUE(key->close());
        }
        auto key = RegistryFileKey::open(path(), &error);
        ASSERT_NE(key, nullptr) << error.toStdString();
        QString back;
        ASSERT_TRUE(key->readString(QStringLiteral("v"), back));
        // Prints the number of units instead of the text, which may hold characters that cannot be
        // shown.
        EXPECT_EQ(back, text) << text.toStdU16String().size() << " units";
    }
    // A hand-written file: the U+0000 inside the data stays, the final one ends the text.
    writeFile(QStringLiteral("\"v\"=hex(1):61,00,00,00,62,00,00,00\n"));
    QString error;
    auto key = RegistryFileKey::open(path(), &error);
    ASSERT_NE(key, nullptr);
    QString back;
    ASSERT_TRUE(key->readString(QStringLiteral("v"), back));
    EXPECT_EQ(back, QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
}
