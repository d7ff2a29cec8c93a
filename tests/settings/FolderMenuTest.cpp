// The folder entry's files, written into a temporary data folder and started the way the
// file managers start them, with a stand-in executable that records its arguments.
#include "platform/FolderMenu.h"
#include "ExecLine.h"
#include "tests/support/FileSizeLimit.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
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

    // The files' texts, in the order of FolderMenu::Paths(); "<missing>" for one not there.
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

// The value of key in group, with the key-file escapes undone.
QString keyValue(const QString& file, const QString& group, const QString& key)
{
    return testexec::unescapeValue(testexec::rawValue(file, group, key));
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST_F(FolderMenuTest, WritesEveryFileUnderTheDataFolderAndRemovesThemTogether)
{
    // An application entry for folders left by an earlier version goes with the first write.
    const QString old = m_data + "/applications/ornivo-build-file-list.desktop";
    ASSERT_TRUE(QDir().mkpath(m_data + "/applications"));
    QFile oldFile(old);
    ASSERT_TRUE(oldFile.open(QIODevice::WriteOnly));
    oldFile.close();
    EXPECT_EQ(FolderMenu::OldDesktopEntryPath(), old);

    QString error;
    ASSERT_TRUE(FolderMenu::Write(m_install, error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_EQ(FolderMenu::Paths(),
              (QStringList{m_data + "/kio/servicemenus/ornivo-build-file-list.desktop",
                           m_data + "/nautilus/scripts/Build File List...",
                           m_data + "/nemo/actions/ornivo-build-file-list.nemo_action",
                           m_data + "/file-manager/actions/ornivo-build-file-list.desktop"}));
    for (const QString& p : FolderMenu::Paths())
    {
        EXPECT_TRUE(QFileInfo(p).isFile()) << p.toStdString();
        // No application entry: nothing Ornivo writes can be chosen to open folders.
        EXPECT_FALSE(p.contains("/applications/")) << p.toStdString();
        EXPECT_FALSE(readAll(p).contains("Type=Application")) << p.toStdString();
        // Nor does any of them name the folder type, which desktop tools could read as a claim.
        EXPECT_FALSE(readAll(p).contains("inode/directory")) << p.toStdString();
    }
    EXPECT_TRUE(QFileInfo(FolderMenu::ServiceMenuPath()).permissions() & QFileDevice::ExeOwner);
    EXPECT_TRUE(QFileInfo(FolderMenu::NautilusScriptPath()).permissions() & QFileDevice::ExeOwner);
    const std::tuple<QString, QString, QString> names[] = {
        {FolderMenu::ServiceMenuPath(), "Desktop Action buildFileList", "Name"},
        {FolderMenu::NemoActionPath(), "Nemo Action", "Name"},
        {FolderMenu::FileManagerActionPath(), "Desktop Entry", "Name"},
        {FolderMenu::FileManagerActionPath(), "X-Action-Profile folder", "Name"},
    };
    for (const auto& [file, group, key] : names)
        EXPECT_EQ(keyValue(file, group, key), "Build File List...") << file.toStdString();
    // Folders only, one at a time, in each file manager's own terms.
    EXPECT_EQ(keyValue(FolderMenu::ServiceMenuPath(), "Desktop Entry", "MimeType"), "all/all;");
    EXPECT_EQ(keyValue(FolderMenu::ServiceMenuPath(), "Desktop Entry", "ExcludeServiceTypes"),
              "all/allfiles;");
    EXPECT_EQ(keyValue(FolderMenu::NemoActionPath(), "Nemo Action", "Selection"), "s");
    EXPECT_EQ(keyValue(FolderMenu::NemoActionPath(), "Nemo Action", "Extensions"), "dir;");
    EXPECT_EQ(keyValue(FolderMenu::FileManagerActionPath(), "X-Action-Profile folder", "MimeTypes"),
              "all/all;!all/allfiles;");
    EXPECT_EQ(
        keyValue(FolderMenu::FileManagerActionPath(), "X-Action-Profile folder", "SelectionCount"),
        "=1");

    ASSERT_TRUE(FolderMenu::Write(m_install, error)); // rewriting is fine
    ASSERT_TRUE(oldFile.open(QIODevice::WriteOnly));
    oldFile.close();
    FolderMenu::Remove();
    const QStringList all = FolderMenu::Paths() << old;
    for (const QString& p : all)
        EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
    FolderMenu::Remove(); // nothing there: still quiet
}

TEST_F(FolderMenuTest, DolphinEntryPassesTheFolderWhole)
{
    QString error;
    ASSERT_TRUE(FolderMenu::Write(m_install, error)) << error.toStdString();
    const QString exec =
        keyValue(FolderMenu::ServiceMenuPath(), "Desktop Action buildFileList", "Exec");
    for (const QString& name : kAwkwardNames + QStringList{QStringLiteral("line\nbreak")})
    {
        const QString folder = makeFolder(name);
        const auto args = testexec::expandExec(exec, folder);
        ASSERT_TRUE(args) << exec.toStdString();
        ASSERT_EQ(args->size(), 2);
        EXPECT_EQ(args->first(), m_install + "ornivo");
        const auto got = testexec::runProbe(args->first(), args->mid(1), m_out);
        ASSERT_TRUE(got) << name.toStdString();
        EXPECT_EQ(*got, QStringList{folder}) << name.toStdString();
    }
}

// Nemo puts the folder's URI, in double quotes, where %U stands (after expanding its codes
// anywhere in the line), splits the line with GLib's shell rules and starts it; ornivo turns
// the URI back into the folder.
TEST_F(FolderMenuTest, NemoActionPassesTheFolderWhole)
{
    QString error;
    ASSERT_TRUE(FolderMenu::Write(m_install, error)) << error.toStdString();
    EXPECT_EQ(keyValue(FolderMenu::NemoActionPath(), "Nemo Action", "Quote"), "double");
    const QString exec = keyValue(FolderMenu::NemoActionPath(), "Nemo Action", "Exec");
    ASSERT_TRUE(exec.endsWith(" %U")) << exec.toStdString();
    const QString program = exec.chopped(3);
    // Nemo's codes are a percent sign and a letter; the program path must hold none.
    static const QRegularExpression code(QStringLiteral("%[A-Za-z]"));
    EXPECT_FALSE(program.contains(code)) << program.toStdString();
    for (const QString& name : kAwkwardNames + QStringList{QStringLiteral("line\nbreak")})
    {
        const QString folder = makeFolder(name);
        const auto args = testexec::shellSplit(program + " \"" + testexec::gioUri(folder) + "\"");
        ASSERT_TRUE(args) << exec.toStdString();
        ASSERT_EQ(args->size(), 2) << name.toStdString();
        EXPECT_EQ(args->first(), m_install + "ornivo");
        const auto got = testexec::runProbe(args->first(), args->mid(1), m_out);
        ASSERT_TRUE(got && got->size() == 1) << name.toStdString();
        EXPECT_EQ(FolderMenu::FolderFromArgument(got->first()), folder) << name.toStdString();
    }
}

// Caja and PCManFM-Qt put the folder's path where %f stands, shell-quoted, turn %% into a
// percent sign, and split the line with GLib's shell rules.
TEST_F(FolderMenuTest, FileManagerActionPassesTheFolderWhole)
{
    QString error;
    ASSERT_TRUE(FolderMenu::Write(m_install, error)) << error.toStdString();
    const QString exec =
        keyValue(FolderMenu::FileManagerActionPath(), "X-Action-Profile folder", "Exec");
    for (const QString& name : kAwkwardNames + QStringList{QStringLiteral("line\nbreak")})
    {
        const QString folder = makeFolder(name);
        QString line;
        for (qsizetype i = 0; i < exec.size(); ++i)
        {
            if (exec[i] != u'%' || i + 1 == exec.size())
            {
                line += exec[i];
                continue;
            }
            const QChar c = exec[++i];
            ASSERT_TRUE(c == u'f' || c == u'%') << exec.toStdString();
            line += c == u'f' ? testexec::gShellQuote(folder) : QStringLiteral("%");
        }
        const auto args = testexec::shellSplit(line);
        ASSERT_TRUE(args) << line.toStdString();
        ASSERT_EQ(args->size(), 2) << name.toStdString();
        EXPECT_EQ(args->first(), m_install + "ornivo");
        EXPECT_EQ(testexec::runProbe(args->first(), args->mid(1), m_out), QStringList{folder})
            << name.toStdString();
    }
}

TEST(FolderFromArgument, TakesFileUrisAsPathsAndLeavesTheRest)
{
    const std::pair<QString, QString> cases[] = {
        {"file:///tmp/a%20b/%C3%A9t%C3%A9%25", "/tmp/a b/\u00e9t\u00e9%"},
        {"FILE:///srv/x", "/srv/x"},
        {"/tmp/file:///x", "/tmp/file:///x"},
        {"file:relative", "file:relative"},
        {"https://example.org/a", "https://example.org/a"},
        {"-starts with a dash", "-starts with a dash"},
        {"", ""},
    };
    for (const auto& [arg, expected] : cases)
        EXPECT_EQ(FolderMenu::FolderFromArgument(arg), expected) << arg.toStdString();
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

// The key-file syntax that GLib reads (Nemo, Caja, PCManFM-Qt): groups in brackets, then
// Key=Value lines with keys of letters, digits and dashes (a [locale] allowed), no key twice
// in a group, UTF-8 throughout. Returns the first fault, empty when there is none.
QString keyFileFault(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "unreadable";
    const QByteArray bytes = f.readAll();
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        return "not UTF-8";
    static const QRegularExpression group(QStringLiteral("^\\[[^\\[\\]\\x00-\\x1f]+\\]$"));
    static const QRegularExpression entry(QStringLiteral("^([A-Za-z0-9-]+(\\[[^\\]]+\\])?)=(.*)$"));
    QString current;
    QSet<QString> keys;
    for (const QString& line : text.split(u'\n'))
    {
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (group.match(line).hasMatch())
        {
            current = line;
            keys.clear();
            continue;
        }
        const auto m = entry.match(line);
        if (current.isEmpty() || !m.hasMatch())
            return "bad line: " + line;
        if (keys.contains(m.captured(1)))
            return "key twice: " + line;
        keys.insert(m.captured(1));
    }
    return {};
}

TEST_F(FolderMenuTest, EachFileIsValidInItsOwnFormat)
{
    QString error;
    ASSERT_TRUE(FolderMenu::Write(m_install, error));
    for (const QString& p : {FolderMenu::ServiceMenuPath(), FolderMenu::NemoActionPath(),
                             FolderMenu::FileManagerActionPath()})
        EXPECT_EQ(keyFileFault(p), QString()) << p.toStdString();
    // The script: sh must accept it.
    QProcess sh;
    sh.start("sh", {"-n", FolderMenu::NautilusScriptPath()});
    ASSERT_TRUE(sh.waitForFinished(20000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    // The Dolphin service menu is a desktop entry; the validator knows only applications, so
    // what it says of Type=Service (KDE's own), of the menu's pseudo-types "all/all" and
    // "all/allfiles" and of the key that excludes the latter is not a fault.
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    QProcess p;
    p.start(validator, {FolderMenu::ServiceMenuPath()});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(!line.contains("error") || line.contains("the type is \"Service\"")
                    || line.contains("value \"all/all\" which is an invalid MIME type")
                    || line.contains("key \"ExcludeServiceTypes\" in group \"Desktop Entry\""))
            << line.toStdString();
}

// Runs program with args in env and returns its standard output, trimmed.
QString query(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return "(timed out)";
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The desktop's choice of program for folders (what xdg-open of a folder starts) must stay
// the file manager's after the entry is written and the desktop database refreshed.
TEST_F(FolderMenuTest, DefaultHandlerForFoldersIsUnchanged)
{
    const QString xdgMime = QStandardPaths::findExecutable("xdg-mime");
    const QString gio = QStandardPaths::findExecutable("gio");
    const QString update = QStandardPaths::findExecutable("update-desktop-database");
    if (xdgMime.isEmpty() || gio.isEmpty() || update.isEmpty())
        GTEST_SKIP() << "xdg-mime, gio or update-desktop-database is not installed";

    // Plain folders, as the desktop's tools take them (xdg-mime splits its folder list at
    // blanks; GLib drops an entry whose program it cannot find).
    const QString data = m_root.filePath("xdgdata"), bin = m_root.filePath("bin") + "/";
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QFile::copy(ORNIVO_PROBE, bin + "ornivo"));
    // A system folder with a file manager that handles folders, as on a desktop.
    const QString system = m_root.filePath("system");
    ASSERT_TRUE(QDir().mkpath(system + "/applications"));
    QFile fm(system + "/applications/files.desktop");
    ASSERT_TRUE(fm.open(QIODevice::WriteOnly));
    fm.write("[Desktop Entry]\nType=Application\nName=Files\nExec=true %U\n"
             "MimeType=inode/directory;\n");
    fm.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                          "GNOME_DESKTOP_SESSION_ID", "XDG_DATA_DIRS"})
        env.remove(v);
    env.insert("XDG_DATA_DIRS", system);
    env.insert("XDG_DATA_HOME", data);
    env.insert("XDG_CONFIG_HOME", m_root.filePath("config"));
    env.insert("XDG_CONFIG_DIRS", m_root.filePath("config-dirs"));

    const auto refresh = [&]
    {
        for (const QString& dir : {system + "/applications", data + "/applications"})
            if (QFileInfo(dir).isDir())
                query(update, {dir}, env);
    };
    const auto defaults = [&]
    {
        return (QStringList{query(xdgMime, {"query", "default", "inode/directory"}, env),
                            query(gio, {"mime", "inode/directory"}, env)})
            .join(u'\n')
            .toStdString();
    };
    refresh();
    const std::string before = defaults();
    // The check sees the file manager at all.
    ASSERT_EQ(before.substr(0, before.find('\n')), "files.desktop") << before;

    QString error;
    ASSERT_TRUE(FolderMenu::Write(bin, error)) << error.toStdString();
    refresh();
    EXPECT_EQ(defaults(), before);
}

TEST_F(FolderMenuTest, FailedWriteLeavesNoHalfEntry)
{
    // A file where the Nemo actions folder should be: the third of the writes fails.
    ASSERT_TRUE(QDir().mkpath(m_data));
    QFile blocker(m_data + "/nemo");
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
    // The Nemo action cannot be replaced now: its folder is swapped for a plain file.
    const QString menus = QFileInfo(FolderMenu::NemoActionPath()).absolutePath();
    ASSERT_TRUE(QDir(menus).removeRecursively());
    QFile blocker(menus);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(FolderMenu::Write(m_install + "other/", error));
    const QStringList after = entryTexts();
    for (int i : {0, 1, 3})
        EXPECT_EQ(after[i], before[i]) << FolderMenu::Paths()[i].toStdString();
}

// An update whose writes fail half-way (the file-size limit stands in for a full volume, for
// any user) keeps every file as it was.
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
