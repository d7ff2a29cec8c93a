// The folder entry's three files, written into a temporary data folder and started the way the
// file managers start them, with a stand-in executable that records its arguments.
#include "platform/FolderMenu.h"
#include "../support/FileSizeLimit.h"
#include "ExecLine.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ornivo;

namespace
{

// Folder names a user may well have; every one must arrive as one whole argument.
const QStringList kAwkwardNames = {
    QStringLiteral("plain"),
    QStringLiteral("two  blanks and trailing "),
    QStringLiteral("quote \" and 'single' ones"),
    QStringLiteral("$HOME `id` back\\slash %f 100% ;&|<>*?#~()"),
    QStringLiteral("-starts with a dash"),
    QStringLiteral("\u00e9t\u00e9 \u65e5\u672c"),
};

class FolderMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_data = m_root.filePath("data home");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data));
        // The install folder itself has blanks and quotes, so the program path needs quoting too.
        m_install = m_root.filePath("inst dir \"q\" 'a' $x %f") + "/";
        ASSERT_TRUE(QDir().mkpath(m_install));
        ASSERT_TRUE(QFile::copy(ORNIVO_PROBE, m_install + "ornivo"));
        m_out = m_root.filePath("probe.out");
    }

    QString makeFolder(const QString& name)
    {
        const QString path = m_root.filePath("targets/" + name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    // The three files' texts, in the order of FolderMenu::Paths(); "<missing>" for one not there.
    static QStringList entryTexts()
    {
        QStringList texts;
        for (const QString& p : FolderMenu::Paths())
        {
            QFile f(p);
            texts << (f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll())
                                                  : QStringLiteral("<missing>"));
        }
        return texts;
    }

    QTemporaryDir m_root;
    QString m_data, m_install, m_out;
};

TEST_F(FolderMenuTest, WritesAllThreeUnderTheDataFolderAndRemovesThemTogether)
{
    QString error;
    ASSERT_TRUE(FolderMenu::Write(m_install, error)) << error.toStdString();
    EXPECT_EQ(FolderMenu::DesktopEntryPath(),
              m_data + "/applications/ornivo-build-file-list.desktop");
    EXPECT_EQ(FolderMenu::ServiceMenuPath(),
              m_data + "/kio/servicemenus/ornivo-build-file-list.desktop");
    EXPECT_EQ(FolderMenu::NautilusScriptPath(), m_data + "/nautilus/scripts/Build File List...");
    for (const QString& p : FolderMenu::Paths())
        EXPECT_TRUE(QFileInfo(p).isFile()) << p.toStdString();
    EXPECT_TRUE(QFileInfo(FolderMenu::ServiceMenuPath()).permissions() & QFileDevice::ExeOwner);
    EXPECT_TRUE(QFileInfo(FolderMenu::NautilusScriptPath()).permissions() & QFileDevice::ExeOwner);
    EXPECT_EQ(testexec::rawValue(FolderMenu::DesktopEntryPath(), "Desktop Entry", "MimeType"),
              "inode/directory;");
    EXPECT_EQ(testexec::rawValue(FolderMenu::DesktopEntryPath(), "Desktop Entry", "Name"),
              "Build File List...");
    EXPECT_EQ(
        testexec::rawValue(FolderMenu::ServiceMenuPath(), "Desktop Action buildFileList", "Name"),
        "Build File List...");

    ASSERT_TRUE(FolderMenu::Write(m_install, error)); // rewriting is fine
    FolderMenu::Remove();
    for (const QString& p : FolderMenu::Paths())
        EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
    FolderMenu::Remove(); // nothing there: still quiet
}

TEST_F(FolderMenuTest, DesktopEntriesPassTheFolderWhole)
{
    QString error;
    ASSERT_TRUE(FolderMenu::Write(m_install, error)) << error.toStdString();
    const std::pair<QString, QString> entries[] = {
        {FolderMenu::DesktopEntryPath(), "Desktop Entry"},
        {FolderMenu::ServiceMenuPath(), "Desktop Action buildFileList"},
    };
    for (const auto& [file, group] : entries)
    {
        const QString exec = testexec::unescapeValue(testexec::rawValue(file, group, "Exec"));
        for (const QString& name : kAwkwardNames + QStringList{QStringLiteral("line\nbreak")})
        {
            const QString folder = makeFolder(name);
            const auto args = testexec::expandExec(exec, folder);
            ASSERT_TRUE(args) << exec.toStdString();
            ASSERT_EQ(args->size(), 2);
            EXPECT_EQ(args->first(), m_install + "ornivo");
            const auto got = testexec::runProbe(args->first(), args->mid(1), m_out);
            ASSERT_TRUE(got) << name.toStdString();
            EXPECT_EQ(*got, QStringList{folder})
                << file.toStdString() << " / " << name.toStdString();
        }
    }
}

TEST_F(FolderMenuTest, NautilusScriptPassesTheFolderWhole)
{
    QString error;
    ASSERT_TRUE(FolderMenu::Write(m_install, error)) << error.toStdString();
    const QString script = FolderMenu::NautilusScriptPath();
    for (const QString& name : kAwkwardNames)
    {
        const QString folder = makeFolder(name);
        const QString parent = QFileInfo(folder).absolutePath();
        QProcessEnvironment selected;
        selected.insert("NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", folder + "\n");
        const std::string n = name.toStdString();
        // By the variable alone, by an absolute argument, by a name relative to the open folder.
        EXPECT_EQ(testexec::runProbe(script, {}, m_out, selected), QStringList{folder}) << n;
        EXPECT_EQ(testexec::runProbe(script, {folder}, m_out), QStringList{folder}) << n;
        EXPECT_EQ(testexec::runProbe(script, {name}, m_out, {}, parent),
                  QStringList{parent + "/" + name})
            << n;
    }
    // Several selected: the first one is taken.
    const QString a = makeFolder("first one"), b = makeFolder("second");
    QProcessEnvironment two;
    two.insert("NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", a + "\n" + b + "\n");
    EXPECT_EQ(testexec::runProbe(script, {}, m_out, two), QStringList{a});
}

TEST_F(FolderMenuTest, DesktopEntryIsValid)
{
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    QString error;
    ASSERT_TRUE(FolderMenu::Write(m_install, error));
    QProcess p;
    p.start(validator, {FolderMenu::DesktopEntryPath()});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_FALSE(out.contains("error")) << out.toStdString();
}

TEST_F(FolderMenuTest, FailedWriteLeavesNoHalfEntry)
{
    // A file where the service-menu folder should be: the second of the three writes fails.
    ASSERT_TRUE(QDir().mkpath(m_data));
    QFile blocker(m_data + "/kio");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_FALSE(FolderMenu::Write(m_install, error));
    EXPECT_FALSE(error.isEmpty());
    for (const QString& p : FolderMenu::Paths())
        EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
}

TEST_F(FolderMenuTest, FailedUpdateKeepsTheEntryThatWasThere)
{
    QString error;
    ASSERT_TRUE(FolderMenu::Write(m_install, error)) << error.toStdString();
    const QStringList before = entryTexts();
    ASSERT_FALSE(before.contains(QStringLiteral("<missing>")));
    // The service menu cannot be replaced now: its folder is swapped for a plain file.
    const QString menus = QFileInfo(FolderMenu::ServiceMenuPath()).absolutePath();
    ASSERT_TRUE(QDir(menus).removeRecursively());
    QFile blocker(menus);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(FolderMenu::Write(m_install + "other/", error));
    const QStringList after = entryTexts();
    for (int i : {0, 2})
        EXPECT_EQ(after[i], before[i]) << FolderMenu::Paths()[i].toStdString();
}

// An update whose writes fail half-way (the file-size limit stands in for a full volume, for
// any user) keeps all three files as they were.
TEST_F(FolderMenuTest, UpdateFailingHalfWayKeepsTheEntryThatWasThere)
{
    QString error;
    ASSERT_TRUE(FolderMenu::Write(m_install, error)) << error.toStdString();
    const QStringList before = entryTexts();
    for (const QString& text : before)
        ASSERT_GT(text.size(), 64) << text.toStdString(); // so every write crosses the limit
    bool written = true;
    {
        test::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.ok());
        written = FolderMenu::Write(m_install + "other/", error);
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(entryTexts(), before);
}

TEST_F(FolderMenuTest, DataFolderFallsBackToHome)
{
    const QString home = QDir::homePath();
    for (const char* value : {"", "relative/data"})
    {
        qputenv("XDG_DATA_HOME", value);
        EXPECT_EQ(FolderMenu::DataFolder(), home + "/.local/share") << value;
    }
}

} // namespace
