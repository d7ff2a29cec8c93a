// Results naming and the save-path buttons on real folders; the volume facts (CD/DVD,
// mount points, labels) come from a fake so every case can be made on one disk.
#include "settings/ResultsNaming.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ornivo;

namespace
{

// Stands in for the real volume query; a test sets the fields and passes the object to the naming
// functions. With its initial values nothing is on a CD, the mount root of a folder is "/", and
// the label reads successfully but is empty.
struct FakeVolumes : platform::VolumeQuery
{
    QString cdUnder;    // paths starting with this are on a CD/DVD
    QString mountPoint; // this folder is the root of a volume
    bool labelReadable = true;
    QString label;
    bool isOnCd(const QString& p) const override
    {
        // Every string starts with the empty string, so without the isEmpty check a fresh fake
        // would report all paths as being on a CD.
        return !cdUnder.isEmpty() && p.startsWith(cdUnder);
    }
    QString mountRoot(const QString& f) const override
    {
        return !mountPoint.isEmpty() && f.startsWith(mountPoint) ? mountPoint : QStringLiteral("/");
    }
    bool volumeLabel(const QString&, QString& out) const override
    {
        // The label is handed out even when the call returns false. The "no label" rows rely on
        // this: they fail if the naming uses the text without looking at the result.
        out = label;
        return labelReadable;
    }
};

// GoogleTest builds a new fixture for each test, so the folders and the changes made to the fake
// volumes never reach the next test.
class NamingTest : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    QString root; // ends with "/"
    FakeVolumes volumes;
    void SetUp() override
    {
        // QTemporaryDir gives its path without a final slash; adding it here lets the tests append
        // relative names directly.
        root = tmp.path() + u'/';
        QDir().mkpath(root + QStringLiteral("Music/Rock"));
        QDir().mkpath(root + QStringLiteral("lists"));
    }
    TAppSettings settings(int mode, bool autoName)
    {
        TAppSettings s;
        s.SavePathMode = mode;
        s.AutoResultsName = autoName;
        return s;
    }
};

} // namespace

TEST_F(NamingTest, FollowTargetFolderNamesAFileBesideTheFolder)
{
    // On an ordinary disk the target gives both folder and name, so the automatic name setting
    // must make no difference and lists/old.txt is dropped. The target's final slash must not
    // produce an empty name: Music/Rock/ becomes Music/Rock.txt.
    for (bool autoName : {true, false})
    {
        const TNamingResult r = DeriveResultsPath(
            root + QStringLiteral("Music/Rock/"), root + QStringLiteral("lists/old.txt"),
            settings(FollowTargetFolder, autoName), {}, {}, volumes);
        EXPECT_EQ(r.ResultsText, root + QStringLiteral("Music/Rock.txt"));
        EXPECT_TRUE(r.Message.isEmpty());
    }
}

TEST_F(NamingTest, FollowTargetFolderOnCdKeepsTheResultsFolder)
{
    // The prefix covers the target and its parent, so a file beside the target would land on the
    // CD too. The folder of the current results file is used instead, and the setting decides
    // between the new name Rock.txt and the old name old.txt.
    volumes.cdUnder = root + QStringLiteral("Music");
    const QString target = root + QStringLiteral("Music/Rock");
    EXPECT_EQ(DeriveResultsPath(target, root + QStringLiteral("lists/old.txt"),
                                settings(FollowTargetFolder, true), {}, {}, volumes)
                  .ResultsText,
              root + QStringLiteral("lists/Rock.txt"));
    EXPECT_EQ(DeriveResultsPath(target, root + QStringLiteral("lists/old.txt"),
                                settings(FollowTargetFolder, false), {}, {}, volumes)
                  .ResultsText,
              root + QStringLiteral("lists/old.txt"));
    EXPECT_EQ(DeriveResultsPath(target, {}, settings(FollowTargetFolder, true), {}, {}, volumes)
                  .ResultsText,
              root + QStringLiteral("Music/Rock.txt")); // empty box: the target's parent
}

TEST_F(NamingTest, VolumeRootsAreNamedByLabelElseByTheirName)
{
    // Has no final slash, while the first row of the table adds one: both spellings must be
    // recognised as the root of the volume.
    const QString mount = root + QStringLiteral("Music");
    volumes.mountPoint = mount;
    struct Case
    {
        const char* what;
        bool readable;
        const char* label;
        bool onCd;
        QString folder;
        QString expected;
    };
    // The results file of a volume root goes inside the volume, not beside it: Music with the
    // label System gives Music/System.txt. An empty or unreadable label falls back to the folder's
    // own name. On a CD with a label the file moves to the results folder, while the CD row
    // without a label expects the path inside the volume.
    const Case cases[] = {
        {"label", true, "System", false, mount + u'/', mount + QStringLiteral("/System.txt")},
        {"empty label", true, "", false, mount, mount + QStringLiteral("/Music.txt")},
        {"no label", false, "System", false, mount, mount + QStringLiteral("/Music.txt")},
        {"cd with label", true, "DISC", true, mount, root + QStringLiteral("lists/DISC.txt")},
        {"cd, no label", false, "DISC", true, mount, mount + QStringLiteral("/Music.txt")},
    };
    for (const Case& c : cases)
    {
        // All three facts are set again for each row, so no row depends on the one before it.
        volumes.labelReadable = c.readable;
        volumes.label = QLatin1String(c.label);
        volumes.cdUnder = c.onCd ? mount : QString();
        EXPECT_EQ(DeriveResultsPath(c.folder, root + QStringLiteral("lists/old.txt"),
                                    settings(FollowTargetFolder, true), {}, {}, volumes)
                      .ResultsText,
                  c.expected)
            << c.what;
    }
    // With no mount point the fake answers "/", which makes the target "/" a volume root. It has
    // neither a label nor a folder name, so the name "root" is used. The CD prefix left by the
    // last row does not matter, as "/" does not start with it.
    volumes.mountPoint.clear();
    volumes.labelReadable = false;
    EXPECT_EQ(DeriveResultsPath(QStringLiteral("/"), {}, settings(FollowTargetFolder, true), {}, {},
                                volumes)
                  .ResultsText,
              QStringLiteral("/root.txt"));
}

TEST_F(NamingTest, RealVolumesNameTheSystemRootAndPlainFolders)
{
    platform::VolumeQuery real;
    const QString rootName =
        DeriveResultsPath(QStringLiteral("/"), {}, settings(FollowTargetFolder, true), {}, {}, real)
            .ResultsText;
    // The label of the system volume differs between machines, so only the form is checked: one
    // slash, at the start, and the .txt ending.
    EXPECT_TRUE(rootName.startsWith(u'/') && rootName.endsWith(QLatin1String(".txt"))
                && rootName.count(u'/') == 1)
        << rootName.toStdString();
    // If Music were itself a mount point, the rule for volume roots would apply and the file would
    // go inside it. The check for a plain folder runs only when it is not.
    if (real.mountRoot(root + QStringLiteral("Music")) != root + QStringLiteral("Music"))
    {
        EXPECT_EQ(DeriveResultsPath(root + QStringLiteral("Music"), {},
                                    settings(FollowTargetFolder, true), {}, {}, real)
                      .ResultsText,
                  root + QStringLiteral("Music.txt"));
    }
}

TEST_F(NamingTest, LastSavePathModeUsesTheLastSaveThenTheHistory)
{
    const QString target = root + QStringLiteral("Music/Rock");
    const TAppSettings s = settings(AlwaysLastSavePath, true);
    // The last save path is a folder, while the history below holds whole file paths, of which
    // only the folder part is taken. Both routes must therefore end at lists/Rock.txt.
    EXPECT_EQ(
        DeriveResultsPath(target, {}, s, root + QStringLiteral("lists/"), {}, volumes).ResultsText,
        root + QStringLiteral("lists/Rock.txt"));
    EXPECT_EQ(DeriveResultsPath(target, {}, s, {}, {root + QStringLiteral("lists/a.txt")}, volumes)
                  .ResultsText,
              root + QStringLiteral("lists/Rock.txt"));
    const TNamingResult none = DeriveResultsPath(target, {}, s, {}, {}, volumes);
    EXPECT_EQ(none.Message, QStringLiteral("The Last Save Path is empty."));
    EXPECT_EQ(none.ResultsText, root + QStringLiteral("Music/Rock.txt")); // dir + name stays
}

TEST_F(NamingTest, DefaultSavePathModeWithoutADefaultKeepsDirAndName)
{
    const TNamingResult r =
        DeriveResultsPath(root + QStringLiteral("Music/Rock"), root + QStringLiteral("lists/x.txt"),
                          settings(AlwaysDefaultSavePath, true), {}, {}, volumes);
    // The message is compared letter for letter, so a change of wording in the naming code must be
    // made here as well.
    EXPECT_EQ(
        r.Message,
        QStringLiteral("The Default Save Path has not been configued, click 'settings' to set."));
    EXPECT_EQ(r.ResultsText, root + QStringLiteral("lists/Rock.txt"));
    // With the automatic name off only the folder is replaced: x/y.txt becomes lists/y.txt. The
    // folder x is never created, so the old path need not exist.
    TAppSettings s = settings(AlwaysDefaultSavePath, false);
    s.DefaultSavePath = root + QStringLiteral("lists/");
    EXPECT_EQ(DeriveResultsPath(root + QStringLiteral("Music"), root + QStringLiteral("x/y.txt"), s,
                                {}, {}, volumes)
                  .ResultsText,
              root + QStringLiteral("lists/y.txt"));
}

TEST_F(NamingTest, SaveButtonsCreateOneMissingLevelOnly)
{
    // The parent of gone/ exists, so one level is missing and the button creates it. Below,
    // no/such/ lacks two levels: it is refused with a message and the text in the box stays as it
    // was.
    const QString again = root + QStringLiteral("gone/");
    EXPECT_EQ(UseLastSavePath(QStringLiteral("/a/r.txt"), again, {}, volumes).ResultsText,
              again + QStringLiteral("r.txt"));
    EXPECT_TRUE(QDir(again).exists());
    const QString deep = root + QStringLiteral("no/such/");
    const TNamingResult last = UseLastSavePath(QStringLiteral("/a/r.txt"), deep, {}, volumes);
    EXPECT_EQ(last.Message, QStringLiteral("The Last Save Path does not exist."));
    EXPECT_EQ(last.ResultsText, QStringLiteral("/a/r.txt"));
    EXPECT_EQ(UseDefaultSavePath(QStringLiteral("r.txt"), deep).Message,
              QStringLiteral("The Default Save Path does not exist."));
    EXPECT_EQ(
        UseDefaultSavePath(QStringLiteral("/a/r.txt"), root + QStringLiteral("d2/")).ResultsText,
        root + QStringLiteral("d2/r.txt"));
    // An empty box has no file name to carry over, so the result is the bare folder with its
    // slash.
    EXPECT_EQ(UseLastSavePath({}, root + QStringLiteral("lists/"), {}, volumes).ResultsText,
              root + QStringLiteral("lists/"));
    // The lists folder exists, so the message can only come from the CD check and not from the
    // check for a missing folder.
    volumes.cdUnder = root;
    EXPECT_EQ(
        UseLastSavePath(QStringLiteral("/a/r.txt"), root + QStringLiteral("lists/"), {}, volumes)
            .Message,
        QStringLiteral("The Last Save Path is CDROM."));
}
