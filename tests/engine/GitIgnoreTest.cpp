// --gitignore: the ignore-file rules, their scope in and around repositories, git's own verdicts
// on random trees, and ornivo-list run with the flag.
#include "engine/filter/GitIgnore.h"
#include "engine/filter/IgnoreRules.h"
#include "platform/FileSystem.h"
#include "tests/support/RunList.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using ornivo::cli::GitIgnore;
using ornivo::cli::IgnoreRules;
using ornivo::test::Outcome;
using ornivo::test::RunList;
namespace fs = std::filesystem;

namespace
{

using Paths = std::set<std::string>;

void Write(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A tree from "path" (file, empty), "path/" (folder) or "path=content" items.
void MakeTree(const fs::path& top, const std::vector<std::string>& items)
{
    for (const std::string& item : items)
    {
        const std::size_t eq = item.find('=');
        if (eq != std::string::npos)
            Write(top / item.substr(0, eq), item.substr(eq + 1));
        else if (item.back() == '/')
            fs::create_directories(top / item);
        else
            Write(top / item, "");
    }
}

// What a walk from `root` keeps: every entry the ignore rules let through, paths below `root`
// ("dir/" for folders); left-out folders are not entered.
void Walk(const GitIgnore& ignore, const fs::path& root, const std::string& below, Paths& kept)
{
    const QString parent =
        QString::fromStdString(root.string()) + '/' + QString::fromStdString(below);
    for (const fs::directory_entry& e : fs::directory_iterator(root / below))
    {
        const std::string name = e.path().filename().string();
        const bool folder = e.symlink_status().type() == fs::file_type::directory;
        if (ignore.Ignored(parent, ornivo::platform::DecodeName(name.data(), name.size()), folder))
            continue;
        kept.insert(below + name + (folder ? "/" : ""));
        if (folder)
            Walk(ignore, root, below + name + "/", kept);
    }
}

Paths Kept(const fs::path& root)
{
    const GitIgnore ignore(QString::fromStdString(root.string()));
    Paths kept;
    Walk(ignore, root, "", kept);
    return kept;
}

std::string Joined(const Paths& paths)
{
    std::string out;
    for (const std::string& p : paths)
        out += p + " ";
    return out;
}

class GitIgnoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_top = fs::path(m_tmp.path().toStdString());
        // The test's folders may lie in a work tree (the build's); git would not look above.
        qputenv("GIT_CEILING_DIRECTORIES", QFile::encodeName(m_tmp.path()));
    }
    QTemporaryDir m_tmp;
    fs::path m_top;
};

// One ignore file's lines against one path; the cases ignore-file readers got wrong before.
TEST(IgnoreRulesTest, LinesAndPatterns)
{
    struct Case
    {
        const char* file;
        const char* path;
        bool folder;
        IgnoreRules::Verdict want;
    };
    using V = IgnoreRules::Verdict;
    const Case cases[] = {
        {"*.o", "a/b/x.o", false, V::Ignored},       // no "/": the name at any depth
        {"/x.o", "a/x.o", false, V::None},           // a leading "/" anchors
        {"/x.o", "x.o", false, V::Ignored},          //
        {"a/x.o", "b/a/x.o", false, V::None},        // a middle "/" anchors too
        {"build/", "build", false, V::None},         // a trailing "/": folders only
        {"build/", "src/build", true, V::Ignored},   //
        {"**/build", "a/b/build", true, V::Ignored}, //
        {"**/build", "build", true, V::Ignored},     //
        {"a/**/b", "a/b", true, V::Ignored},         // "**/" may be no folder at all
        {"a/**/b", "a/x/y/b", true, V::Ignored},     //
        {"x/**", "x/y/z", false, V::Ignored},        //
        {"x/**", "x", true, V::None},                // only what is inside
        {"y/a**b", "y/a/c/b", false, V::None},       // "**" inside a name is one "*"
        {"x/a**/b", "x/ac/d/b", false, V::Ignored},  // but not right after the literal part
        {"x*a**/b", "x1a/c/b", false, V::None},      //
        {"x*a**/b", "x1a/b", false, V::Ignored},     //
        {"a*b", "a/b", false, V::None},              // "*" never crosses "/"
        {"a/*", "a/b/c", false, V::None},            //
        {"a?b", "a/b", false, V::None},              // neither does "?"
        {"a[/]b", "a/b", false, V::None},            // nor a class
        {"a[!x]b", "a/b", false, V::None},           //
        {"[a-c]x", "bx", false, V::Ignored},         //
        {"[!a-c]x", "bx", false, V::None},           //
        {"[]]", "]", false, V::Ignored},             // "]" first is a member
        {"[[:digit:]]", "7", false, V::Ignored},     //
        {"a[b", "a[b", false, V::None},              // an open class matches nothing
        {"foo ", "foo", false, V::Ignored},          // trailing blanks dropped
        {"foo  ", "foo ", false, V::None},           //
        {"foo\\ ", "foo ", false, V::Ignored},       // an escaped one is kept
        {"foo\\ ", "foo", false, V::None},           //
        {"foo\t", "foo\t", false, V::Ignored},       // a tab is no blank here
        {"\\#x", "#x", false, V::Ignored},           //
        {"#x", "#x", false, V::None},                // a comment
        {"\\!x", "!x", false, V::Ignored},           //
        {"x\r\ny\r\n", "y", false, V::Ignored},      // CR LF
        {"x\r\ny\r\n", "x\r", false, V::None},       //
        {"\xEF\xBB\xBFx", "x", false, V::Ignored},   // a byte-order mark
        {"*\n!keep", "keep", false, V::Kept},        // the last matching line decides
        {"!keep\n*", "keep", false, V::Ignored},     //
        {"\n\n   \n", "x", false, V::None},          // blank lines
        {"caf?", "caf\xC3\xA9", false, V::None},     // "?" is one byte, as in git
        {"caf??", "caf\xC3\xA9", false, V::Ignored}, //
        {"x\\", "x", false, V::None},                // a lone backslash at the end
    };
    for (const Case& c : cases)
    {
        IgnoreRules rules;
        rules.AddFile(c.file);
        const std::string_view path(c.path);
        const std::size_t slash = path.rfind('/');
        const std::size_t nameAt = slash == std::string_view::npos ? 0 : slash + 1;
        EXPECT_EQ(rules.Match(path, nameAt, c.folder), c.want)
            << "pattern \"" << c.file << "\" path \"" << c.path << "\"";
    }
}

// Patterns of many stars take the remembering way; both ways give the same answers.
TEST(IgnoreRulesTest, ManyStarsMatchAsFewDo)
{
    std::string many;
    std::string deep;
    for (int i = 0; i < 40; ++i)
    {
        many += "**/a*/";
        deep += "a/ab/";
    }
    EXPECT_TRUE(ornivo::cli::WildMatch(many + "x", deep + "x"));
    EXPECT_FALSE(ornivo::cli::WildMatch(many + "x", deep + "y"));
    EXPECT_FALSE(ornivo::cli::WildMatch(many + "x", "a/" + deep + "x/b"));

    std::mt19937 random(7);
    const char* const pieces[] = {"a", "b", "/", "*", "**", "?", "[ab]", "[!a]", "\\*", "**/"};
    const char* const texts[] = {"a", "b", "/", "*", "ab"};
    for (int round = 0; round < 20000; ++round)
    {
        std::string pattern;
        std::string text;
        for (int n = int(random() % 8); n >= 0; --n)
            pattern += pieces[random() % std::size(pieces)];
        for (int n = int(random() % 10); n >= 0; --n)
            text += texts[random() % std::size(texts)];
        ASSERT_EQ(ornivo::cli::WildMatch(pattern, text),
                  ornivo::cli::WildMatchRemembering(pattern, text))
            << "pattern \"" << pattern << "\" text \"" << text << "\"";
    }
}

// Whole trees: nested files, negation below a left-out folder, scope around repositories.
TEST_F(GitIgnoreTest, TreesOfKnownHardCases)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> tree;
        const char* target; // below the case's folder
        Paths want;
    };
    const Case cases[] = {
        {"nested files override parents",
         {".git/", ".gitignore=*.log\n", "a.log", "sub/.gitignore=!keep.log\n", "sub/keep.log",
          "sub/b.log", "sub/deeper/keep.log"},
         "",
         {".gitignore", "sub/", "sub/.gitignore", "sub/keep.log", "sub/deeper/",
          "sub/deeper/keep.log"}},
        {"a file in a left-out folder stays out",
         {".git/", ".gitignore=build/\n!build/keep.txt\n", "build/keep.txt", "src/build/x"},
         "",
         {".gitignore", "src/"}},
        {"**/build at any depth, a/**/b, x/**",
         {".git/", ".gitignore=**/build\na/**/b\nx/**\n!x/keep\n", "build/f", "s/t/build/f",
          "a/b/f", "a/q/r/b/f", "a/q/c", "x/y/z", "x/keep"},
         "",
         {".gitignore", "s/", "s/t/", "a/", "a/q/", "a/q/r/", "a/q/c", "x/", "x/keep"}},
        {"trailing blanks, escaped and not",
         {".git/", ".gitignore=plain  \nkept\\ \n", "plain", "kept ", "kept"},
         "",
         {".gitignore", "kept"}},
        {"outside a repository only .ignore counts",
         {".gitignore=*.txt\n", ".ignore=*.md\n", "a.txt", "b.md"},
         "",
         {".gitignore", ".ignore", "a.txt"}},
        {".ignore comes after .gitignore in a folder",
         {".git/", ".gitignore=*.md\n", ".ignore=!README.md\n", "README.md", "x.md"},
         "",
         {".gitignore", ".ignore", "README.md"}},
        {"below the top of the work tree, the files above count from their own folder",
         {".git/", ".git/info/exclude=*.tmp\n", ".gitignore=/sub/in/*.o\n/top.txt\n",
          "sub/.gitignore=in/x\n", "sub/in/a.o", "sub/in/x", "sub/in/y", "sub/b.tmp",
          "sub/top.txt"},
         "sub",
         {".gitignore", "in/", "in/y", "top.txt"}},
        {".git as a file, its info/exclude and commondir",
         {"main.git/info/exclude=*.bak\n", "wt/.git=gitdir: ../main.git/worktrees/wt\n",
          "main.git/worktrees/wt/commondir=../..\n", "wt/a.bak", "wt/a.c"},
         "wt",
         {"a.c"}},
        {"a nested repository follows only its own files",
         {".git/", ".gitignore=*.txt\n", "t.txt", "inner/.git/", "inner/.gitignore=*.c\n",
          "inner/a.txt", "inner/b.c", "plain/.ignore=*.c\n", "plain/x/.git=gitdir: /nowhere\n",
          "plain/x/y.c"},
         "",
         {".gitignore", "inner/", "inner/.gitignore", "inner/a.txt", "plain/", "plain/.ignore",
          "plain/x/", "plain/x/y.c"}},
        {"a repository found below a folder outside any",
         {"r/.git/", "r/.gitignore=*.o\n", "r/a.o", "b.o"},
         "",
         {"b.o", "r/", "r/.gitignore"}},
        {"an unreadable .gitignore counts as empty",
         {".git/", ".gitignore/", "a.txt", "sub/.ignore=a.txt\n", "sub/a.txt"},
         "",
         {".gitignore/", "a.txt", "sub/", "sub/.ignore"}},
    };
    for (const Case& c : cases)
    {
        const fs::path dir = m_top / c.name;
        MakeTree(dir, c.tree);
        EXPECT_EQ(Joined(Kept(dir / c.target)), Joined(c.want)) << c.name;
    }
}

TEST_F(GitIgnoreTest, UnreadableAndLinkedIgnoreFilesAreToldAndTakenAsEmpty)
{
    MakeTree(m_top, {".git/", ".gitignore/", "real=a\n", "sub/", "a", "sub/a"});
    fs::create_symlink("../real", m_top / "sub" / ".gitignore");
    const GitIgnore ignore(QString::fromStdString(m_top.string()));
    Paths kept;
    Walk(ignore, m_top, "", kept);
    EXPECT_TRUE(kept.count("a") && kept.count("sub/a")) << Joined(kept);
    const auto unreadable = ignore.UnreadableFiles();
    ASSERT_EQ(unreadable.size(), 2u);
    EXPECT_TRUE(unreadable[0].Path.endsWith("/.gitignore"));
    EXPECT_EQ(unreadable[0].Error, EISDIR);
    EXPECT_TRUE(unreadable[1].Path.endsWith("/sub/.gitignore"));
    EXPECT_EQ(unreadable[1].Error, ELOOP); // git does not follow it either
    EXPECT_EQ(ignore.WorkTree().toStdString(), fs::canonical(m_top).string());
}

// A left-out folder is not read, so neither are its ignore files: a folder named .gitignore
// inside one is never met.
TEST_F(GitIgnoreTest, IgnoreFilesOfLeftOutFoldersAreNotRead)
{
    MakeTree(m_top, {".git/", ".gitignore=build/\n", "build/.gitignore/", "src/.gitignore/"});
    const GitIgnore ignore(QString::fromStdString(m_top.string()));
    Paths kept;
    Walk(ignore, m_top, "", kept);
    const auto unreadable = ignore.UnreadableFiles();
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_TRUE(unreadable[0].Path.endsWith("/src/.gitignore"));
}

// Readers on several threads at once see what one reader sees.
TEST_F(GitIgnoreTest, SeveralThreadsAgree)
{
    std::vector<std::string> tree{".git/", ".gitignore=*.o\n!k*.o\n"};
    for (int i = 0; i < 40; ++i)
    {
        // Built by appending: GCC 12 at -O3 wrongly sees an overlapping copy in
        // `"literal" + std::string` (-Werror=restrict), which inserts at the front.
        std::string d = "d";
        d += std::to_string(i % 8) + "/e" + std::to_string(i) + "/";
        tree.push_back(d + "x.o");
        tree.push_back(d + "k.o");
        if (i % 3 == 0)
            tree.push_back(d + ".gitignore=k.o\n");
    }
    MakeTree(m_top, tree);
    const Paths alone = Kept(m_top);
    const GitIgnore shared(QString::fromStdString(m_top.string()));
    std::vector<Paths> seen(4);
    std::vector<std::thread> threads;
    for (Paths& p : seen)
        threads.emplace_back([&shared, &p, this] { Walk(shared, m_top, "", p); });
    for (std::thread& t : threads)
        t.join();
    for (const Paths& p : seen)
        EXPECT_EQ(Joined(p), Joined(alone));
}

// git's verdicts on random trees and patterns: `git check-ignore` names every path that is
// ignored (also those inside an ignored folder), so what it leaves is what the walk must keep.
class GitAgreement
{
public:
    explicit GitAgreement(unsigned seed)
        : m_random(seed)
    {
    }

    std::string Pattern()
    {
        static const char* const pieces[] = {"a",   "b",           "c",   "build", "*.o",  "x*",
                                             "?",   "*",           "**",  "[ab]",  "[!a]", "[a-c]",
                                             "d d", "d\\ d",       "\\*", "*b",    "a?",   "**",
                                             "c*",  "[[:alpha:]]", "a**", "**b"};
        std::string p;
        const int parts = Pick(3) + 1;
        for (int i = 0; i < parts; ++i)
        {
            if (i)
                p += '/'; // appended on its own, as above
            p += pieces[Pick(std::size(pieces))];
        }
        if (Pick(5) == 0)
            p = "/" + p;
        if (Pick(5) == 0)
            p += "/";
        if (Pick(4) == 0)
            p = "!" + p;
        if (Pick(8) == 0)
            p += Pick(2) ? "  " : "\\ ";
        return p;
    }

    // A random tree with ignore files; returns every path in it below `top`.
    std::vector<std::string> Tree(const fs::path& top)
    {
        static const char* const names[] = {"a", "b", "c", "build", "x.o", "d d", "ab", "cb"};
        std::vector<std::string> folders{""};
        std::vector<std::string> all;
        for (int i = 0; i < 14; ++i)
        {
            const std::string& in = folders[Pick(folders.size())];
            if (std::count(in.begin(), in.end(), '/') >= 3)
                continue;
            const std::string path = in + names[Pick(std::size(names))];
            if (fs::exists(top / path))
                continue;
            all.push_back(path);
            if (Pick(2))
            {
                fs::create_directories(top / path);
                folders.push_back(path + "/");
            }
            else
            {
                Write(top / path, "");
            }
        }
        for (const std::string& folder : folders)
        {
            if (Pick(3) != 0 && !folder.empty())
                continue;
            std::string lines;
            for (int n = Pick(5) + 1; n > 0; --n)
                lines += Pattern() + "\n";
            Write(top / (folder + ".gitignore"), lines);
            all.push_back(folder + ".gitignore");
        }
        if (Pick(3) == 0)
            Write(top / ".git/info/exclude", Pattern() + "\n" + Pattern() + "\n");
        return all;
    }

    int Pick(std::size_t n) { return int(m_random() % n); }

private:
    std::mt19937 m_random;
};

// The paths git ignores, from one `git check-ignore` run.
Paths IgnoredByGit(const fs::path& repo, const std::vector<std::string>& paths)
{
    QProcess git;
    git.setWorkingDirectory(QString::fromStdString(repo.string()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GIT_CONFIG_NOSYSTEM", "1");
    env.insert("GIT_CONFIG_GLOBAL", "/dev/null");
    git.setProcessEnvironment(env);
    git.start("git", {"check-ignore", "--no-index", "-v", "-n", "-z", "--stdin"});
    for (const std::string& p : paths)
        git.write(QByteArray::fromStdString(p).append('\0'));
    git.closeWriteChannel();
    git.waitForFinished(30000);
    // Records of four fields: source, line, pattern, path.
    const QList<QByteArray> f = git.readAllStandardOutput().split('\0');
    Paths ignored;
    for (qsizetype i = 0; i + 3 < f.size(); i += 4)
        if (!f[i + 2].isEmpty() && !f[i + 2].startsWith('!'))
            ignored.insert(f[i + 3].toStdString());
    return ignored;
}

// The ignore files of a tree, for a failure's message.
std::string IgnoreFiles(const fs::path& repo, const std::vector<std::string>& all)
{
    std::string out;
    std::vector<std::string> files{".git/info/exclude"};
    for (const std::string& p : all)
        if (fs::path(p).filename() == ".gitignore")
            files.push_back(p);
    for (const std::string& p : files)
    {
        std::ifstream in(repo / p, std::ios::binary);
        if (in)
            out += "== " + p + "\n" + std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

TEST_F(GitIgnoreTest, AgreesWithGitOnRandomTrees)
{
    if (QStandardPaths::findExecutable("git").isEmpty())
        GTEST_SKIP() << "git is not installed: the comparison with git's verdicts is skipped";
    const fs::path repo = m_top / "repo";
    fs::create_directories(repo);
    QProcess init;
    init.setWorkingDirectory(QString::fromStdString(repo.string()));
    init.start("git", {"init", "-q"});
    ASSERT_TRUE(init.waitForFinished(30000) && init.exitCode() == 0);
    GitAgreement random(20261215);
    for (int round = 0; round < 150; ++round)
    {
        for (const fs::directory_entry& e : fs::directory_iterator(repo))
            if (e.path().filename() != ".git")
                fs::remove_all(e.path());
        fs::remove(repo / ".git/info/exclude");
        const std::vector<std::string> all = random.Tree(repo);
        const Paths ignored = IgnoredByGit(repo, all);
        Paths want;
        for (const std::string& p : all)
            if (!ignored.count(p))
                want.insert(p + (fs::is_directory(repo / p) ? "/" : ""));
        ASSERT_EQ(Joined(Kept(repo)), Joined(want)) << "round " << round << ", ignore files:\n"
                                                    << IgnoreFiles(repo, all);
        // A kept folder as the target: the files above it count from their own folders.
        std::vector<std::string> folders;
        for (const std::string& p : want)
            if (p.back() == '/')
                folders.push_back(p);
        if (folders.empty())
            continue;
        const std::string target = folders[random.Pick(folders.size())];
        Paths below;
        for (const std::string& p : want)
            if (p.size() > target.size() && p.compare(0, target.size(), target) == 0)
                below.insert(p.substr(target.size()));
        ASSERT_EQ(Joined(Kept(repo / target.substr(0, target.size() - 1))), Joined(below))
            << "round " << round << ", target " << target << ", ignore files:\n"
            << IgnoreFiles(repo, all);
    }
}

} // namespace

namespace
{

// The listing without its first line, which holds the time of the run.
QByteArray Body(const QByteArray& listing)
{
    return listing.mid(listing.indexOf('\n'));
}

TEST_F(GitIgnoreTest, OrnivoListPrunesWhatGitIgnores)
{
    MakeTree(m_top,
             {".git/HEAD=ref: refs/heads/main\n", ".git/objects/", "keep.log",
              ".gitignore=build/\n*.log\n!keep.log\n", "build/a.o", "build/keep.log", "src/main.c",
              "src/x.log", "src/node_modules/m.js", "src/.ignore=*.tmp\n", "src/t.tmp=12345"});
    const QString top = QString::fromStdString(m_top.string());
    const QStringList common{"--include-hidden", "--folder-info", "--size", "--exclude",
                             "node_modules"};
    const Outcome ignored = RunList(common + QStringList{"--gitignore", top});
    ASSERT_EQ(ignored.exitCode, 0) << ignored.err.toStdString();
    EXPECT_TRUE(ignored.err.isEmpty()) << ignored.err.toStdString();
    for (const char* shown : {"keep.log", "main.c", ".gitignore", ".ignore"})
        EXPECT_TRUE(ignored.out.contains(shown)) << shown;
    for (const char* gone : {"[build]", "x.log", "t.tmp", "[.git]", "node_modules", "HEAD"})
        EXPECT_FALSE(ignored.out.contains(gone)) << gone;
    // Left out as --exclude leaves out: not counted in the totals either.
    const Outcome excluded = RunList(common
                                     + QStringList{"--exclude", "/build/", "--exclude", "x.log",
                                                   "--exclude", "t.tmp", "--exclude", ".git", top});
    ASSERT_EQ(excluded.exitCode, 0);
    EXPECT_EQ(Body(ignored.out).toStdString(), Body(excluded.out).toStdString());
}

TEST_F(GitIgnoreTest, OrnivoListWithoutIgnoreFilesListsAsWithoutTheFlag)
{
    MakeTree(m_top, {"a.log", "sub/b.o", "sub/.hidden", "git/x"});
    const QString top = QString::fromStdString(m_top.string());
    const Outcome plain = RunList({"--include-hidden", "--folder-info", top});
    const Outcome flagged = RunList({"--include-hidden", "--folder-info", "--gitignore", top});
    ASSERT_EQ(plain.exitCode, 0);
    ASSERT_EQ(flagged.exitCode, 0);
    EXPECT_TRUE(plain.out.contains("b.o"));
    EXPECT_EQ(Body(flagged.out).toStdString(), Body(plain.out).toStdString());
}

TEST_F(GitIgnoreTest, OrnivoListTellsUnreadableIgnoreFilesWithVerbose)
{
    MakeTree(m_top, {".git/", ".gitignore/", "a.txt"});
    const QString top = QString::fromStdString(m_top.string());
    const Outcome quiet = RunList({"--gitignore", top});
    ASSERT_EQ(quiet.exitCode, 0);
    EXPECT_TRUE(quiet.err.isEmpty()) << quiet.err.toStdString();
    EXPECT_TRUE(quiet.out.contains("a.txt"));
    const Outcome verbose = RunList({"--gitignore", "--verbose", top});
    ASSERT_EQ(verbose.exitCode, 0);
    EXPECT_EQ(verbose.err.toStdString(),
              "ornivo-list: cannot read " + m_top.string()
                  + "/.gitignore: Is a directory (ignore file taken as empty)\n");
}

TEST(OrnivoListHelpTest, GitIgnoreIsListedUnderListingControl)
{
    const Outcome help = RunList({"--help"});
    const qsizetype options = help.out.indexOf("Options:");
    const qsizetype excludeFrom = help.out.indexOf("--exclude-from <", options);
    const qsizetype flag = help.out.indexOf("--gitignore", options);
    const qsizetype maxDepth = help.out.indexOf("--max-depth <", options);
    EXPECT_TRUE(options >= 0 && excludeFrom > options && excludeFrom < flag && flag < maxDepth);
    EXPECT_TRUE(help.out.contains("core.excludesFile"));
}

} // namespace
