// --gitignore and --exclude: the one glob matcher, the ignore-file rules, their scope in and
// around repositories, git's own verdicts on random trees, the input limits, and ornivo-list run
// with the flags.
#include "engine/filter/Glob.h"
#include "engine/filter/IgnoreRules.h"
#include "engine/filter/PruneRules.h"
#include "platform/FileSystem.h"
#include "tests/support/RunList.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using ornivo::filter::IgnoreRules;
using ornivo::filter::PruneRules;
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

QString Named(const std::string& bytes)
{
    return ornivo::platform::DecodeName(bytes.data(), bytes.size());
}

// What a walk from `root` keeps: every entry the rules let through, paths below `root` ("dir/"
// for folders); left-out folders are not entered. Each folder's rules come from its parent's,
// as the walk hands them down.
void Walk(const PruneRules& rules, const PruneRules::Folder* above, const fs::path& root,
          const std::string& below, Paths& kept)
{
    const PruneRules::FolderRef here = rules.Enter(above, Named(root.string() + '/' + below));
    for (const fs::directory_entry& e : fs::directory_iterator(root / below))
    {
        const std::string name = e.path().filename().string();
        const bool folder = e.symlink_status().type() == fs::file_type::directory;
        if (rules.Pruned(*here, Named(name), folder))
            continue;
        kept.insert(below + name + (folder ? "/" : ""));
        if (folder)
            Walk(rules, here.get(), root, below + name + "/", kept);
    }
}

void Walk(const PruneRules& rules, const fs::path& root, Paths& kept)
{
    Walk(rules, nullptr, root, "", kept);
}

Paths Kept(const fs::path& root, const std::vector<std::string>& excludes = {},
           bool ignoreFiles = true)
{
    IgnoreRules lines;
    for (const std::string& line : excludes)
        lines.AddLine(line);
    const PruneRules rules(Named(root.string()), lines, ignoreFiles);
    Paths kept;
    Walk(rules, root, kept);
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
        {"a\\*b", "a*b", false, V::Ignored},         // an escaped "*" is a literal one
        {"a\\*b", "axb", false, V::None},            //
        {"d/a\\*b", "d/a*b", false, V::Ignored},     //
        {"d/a\\?", "d/ax", false, V::None},          //
        {"**", "a/b/c", false, V::Ignored},          //
        {"a/**", "a/b/c", false, V::Ignored},        //
        {"a/***/b", "a/x/y/b", false, V::Ignored},   // three stars are two
        {"a/**b", "a/x/b", false, V::None},          // not before a "/": one "*"
        {"a/**\\/b", "a/x/b", false, V::Ignored},    // an escaped "/" after "**"
        {"a/**\\/b", "a/b", false, V::None},         // needs a folder
        {"!", "x", false, V::None},                  // only "!" or "/": nothing
        {"/", "x", true, V::None},                   //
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

// The same language as a regular expression, for the pieces the random patterns below are made
// of: literal bytes, "\\x", "?", "[ab]", "[!a]" and runs of stars.
std::string AsRegex(const std::string& p)
{
    std::string out;
    for (std::size_t i = 0; i < p.size();)
    {
        const char c = p[i];
        if (c == '*')
        {
            std::size_t q = i;
            while (q < p.size() && p[q] == '*')
                ++q;
            const bool afterSlash = i == 0 || p[i - 1] == '/';
            const bool atEnd = q == p.size();
            const bool slash = !atEnd && p[q] == '/';
            const bool escapedSlash = !atEnd && p[q] == '\\' && q + 1 < p.size() && p[q + 1] == '/';
            if (q - i >= 2 && afterSlash && (atEnd || slash || escapedSlash))
            {
                out += slash ? "(?:.*/)?" : atEnd ? ".*" : ".*/";
                q += slash ? 1 : escapedSlash ? 2 : 0;
            }
            else
            {
                out += "[^/]*";
            }
            i = q;
        }
        else if (c == '?')
        {
            out += "[^/]";
            ++i;
        }
        else if (c == '[')
        {
            const std::size_t close = p.find(']', i + 2);
            const bool negated = p[i + 1] == '!';
            out += std::string(negated ? "[^/" : "[")
                   + p.substr(i + (negated ? 2 : 1), close - i - (negated ? 2 : 1)) + "]";
            i = close + 1;
        }
        else
        {
            const char literal = c == '\\' ? p[i + 1] : c;
            if (!std::isalnum(static_cast<unsigned char>(literal)))
                out += '\\';
            out += literal;
            i += c == '\\' ? 2 : 1;
        }
    }
    return out;
}

// Patterns of many stars match as few do, and random patterns agree with the language written
// as a regular expression.
TEST(IgnoreRulesTest, ManyStarsMatchAsFewDo)
{
    std::string many;
    std::string deep;
    for (int i = 0; i < 40; ++i)
    {
        many += "**/a*/";
        deep += "a/ab/";
    }
    EXPECT_TRUE(ornivo::filter::WildMatch(many + "x", deep + "x"));
    EXPECT_FALSE(ornivo::filter::WildMatch(many + "x", deep + "y"));
    EXPECT_FALSE(ornivo::filter::WildMatch(many + "x", "a/" + deep + "x/b"));

    std::mt19937 random(7);
    const char* const pieces[] = {"a",    "b",    "/",   "*",   "**", "?",
                                  "[ab]", "[!a]", "\\*", "**/", "\\/"};
    const char* const texts[] = {"a", "b", "/", "*", "ab"};
    for (int round = 0; round < 20000; ++round)
    {
        std::string pattern;
        std::string text;
        for (int n = int(random() % 8); n >= 0; --n)
            pattern += pieces[random() % std::size(pieces)];
        for (int n = int(random() % 10); n >= 0; --n)
            text += texts[random() % std::size(texts)];
        ASSERT_EQ(ornivo::filter::WildMatch(pattern, text),
                  std::regex_match(text, std::regex(AsRegex(pattern))))
            << "pattern \"" << pattern << "\" text \"" << text << "\" regex " << AsRegex(pattern);
    }
}

// The line that once overflowed the stack: 75,000 times "**/", then "x". The matcher takes it
// (one position per step, no recursion); as a line of an ignore file it is over the limit and
// left out, and the file says which line that was.
TEST(IgnoreRulesTest, AVeryLongLineIsMatchedWithoutRecursionAndLeftOutOfFiles)
{
    std::string line;
    for (int i = 0; i < 75000; ++i)
        line += "**/";
    line += "x";
    const ornivo::filter::Glob glob(line);
    EXPECT_TRUE(glob.Matches("a/b/x"));
    EXPECT_TRUE(glob.Matches("x"));
    EXPECT_FALSE(glob.Matches("a/b/y"));
    EXPECT_FALSE(glob.Matches("a/bx"));

    IgnoreRules rules;
    EXPECT_EQ(rules.AddFile("*.o\n" + line + "\n*.log\n"), 2u);
    EXPECT_EQ(rules.Match("a/x", 2, false), IgnoreRules::Verdict::None);
    EXPECT_EQ(rules.Match("a/b.log", 2, false), IgnoreRules::Verdict::Ignored);
    const std::string longest(ornivo::filter::kMaxGlobBytes, 'x');
    EXPECT_EQ(rules.AddLine(longest), IgnoreRules::Line::Added);
    EXPECT_EQ(rules.AddLine(longest + "x"), IgnoreRules::Line::TooLong);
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
          "main.git/worktrees/wt/commondir=../..\n",
          "main.git/worktrees/wt/HEAD=ref: refs/heads/wt\n", "main.git/objects/", "main.git/refs/",
          "wt/a.bak", "wt/a.c"},
         "wt",
         {"a.c"}},
        {"a nested repository follows only its own files",
         {".git/", ".gitignore=*.txt\n", "t.txt", "inner/.git/", "inner/.gitignore=*.c\n",
          "inner/a.txt", "inner/b.c", "plain/.ignore=*.c\n", "plain/x/.git=gitdir: ../../gd\n",
          "plain/x/y.c", "gd/HEAD=0123456789abcdef0123456789abcdef01234567\n", "gd/objects/",
          "gd/refs/"},
         "",
         {".gitignore", "gd/", "gd/HEAD", "gd/objects/", "gd/refs/", "inner/", "inner/.gitignore",
          "inner/a.txt", "plain/", "plain/.ignore", "plain/x/", "plain/x/y.c"}},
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

// A ".git" file makes a folder another repository only when it names a git folder; anything
// odd leaves the folder in the outer repository, whose .gitignore still counts there. git's own
// verdict (`git status`, which does not enter another repository) confirms the table.
TEST_F(GitIgnoreTest, OddGitdirFilesLeaveTheOuterRulesInForce)
{
    const fs::path repo = m_top / "repo";
    const fs::path elsewhere = m_top / "elsewhere";
    MakeTree(elsewhere, {"plain/", "nohead/objects/", "nohead/refs/", "badhead/HEAD=ref: x\n",
                         "badhead/objects/", "badhead/refs/", "real/HEAD=ref: refs/heads/main\n",
                         "real/objects/", "real/refs/"});
    const std::string at = elsewhere.string() + "/";
    struct Case
    {
        const char* folder;
        std::string dotGit;
        bool ownRepository;
    };
    const Case cases[] = {
        {"zero", "gitdir: /dev/zero\n", false},
        {"nowhere", "gitdir: /nowhere/at/all\n", false},
        {"notgit", "gitdir: " + at + "plain\n", false},
        {"nohead", "gitdir: " + at + "nohead\n", false},
        {"badhead", "gitdir: " + at + "badhead\n", false},
        {"empty", "gitdir:\n", false},
        {"noline", "not a gitdir line\n", false},
        {"real", "gitdir: " + at + "real\n", true},
    };
    std::vector<std::string> tree{".gitignore=*.c\n"};
    for (const Case& c : cases)
    {
        tree.push_back(std::string(c.folder) + "/.git=" + c.dotGit);
        tree.push_back(std::string(c.folder) + "/y.c");
        tree.push_back(std::string(c.folder) + "/k.txt");
    }
    MakeTree(repo, tree);
    fs::create_directories(repo / ".git");
    const Paths kept = Kept(repo);
    for (const Case& c : cases)
    {
        const std::string y = std::string(c.folder) + "/y.c";
        EXPECT_EQ(kept.count(y), c.ownRepository ? 1u : 0u) << c.folder << ": " << Joined(kept);
        EXPECT_EQ(kept.count(std::string(c.folder) + "/k.txt"), 1u) << c.folder;
    }
    if (QStandardPaths::findExecutable("git").isEmpty())
        GTEST_SKIP() << "git is not installed: the table is not compared with git's verdicts";
    fs::remove_all(repo / ".git");
    QProcess git;
    git.setWorkingDirectory(QString::fromStdString(repo.string()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GIT_CONFIG_NOSYSTEM", "1");
    env.insert("GIT_CONFIG_GLOBAL", "/dev/null");
    git.setProcessEnvironment(env);
    git.start("git", {"init", "-q"});
    ASSERT_TRUE(git.waitForFinished(30000) && git.exitCode() == 0);
    git.start("git", {"status", "--porcelain", "--ignored", "--untracked-files=all"});
    ASSERT_TRUE(git.waitForFinished(30000) && git.exitCode() == 0);
    const QByteArray status = git.readAllStandardOutput();
    for (const Case& c : cases)
    {
        const QByteArray y = QByteArray("!! ") + c.folder + "/y.c\n";
        EXPECT_EQ(status.contains(y), !c.ownRepository) << c.folder << ":\n"
                                                        << status.toStdString();
    }
}

// --exclude lines are lines of an ignore file in the target folder that come after all others:
// they decide before any ignore file, a "!" among them keeps what an ignore file leaves out, and
// without --gitignore only they count.
TEST_F(GitIgnoreTest, ExcludeLinesComeLastInTheSameMatcher)
{
    MakeTree(m_top, {".git/", ".gitignore=*.log\nbuild/\n", "a.log", "keep.log", "build/x", "a/b/f",
                     "a/x/y/b/f", "a/c", "sub/.gitignore=!*.log\n", "sub/s.log", "sub/t.tmp", "a*b",
                     "axb"});
    EXPECT_EQ(Joined(Kept(m_top, {"a/**/b", "!keep.log", "*.tmp", "a\\*b"})),
              Joined({".gitignore", "a/", "a/c", "a/x/", "a/x/y/", "axb", "keep.log", "sub/",
                      "sub/.gitignore", "sub/s.log"}));
    // Without --gitignore: neither .git nor the ignore files count.
    EXPECT_EQ(Joined(Kept(m_top, {"/a/", "*.log"}, false)),
              Joined({".git/", ".gitignore", "a*b", "axb", "build/", "build/x", "sub/",
                      "sub/.gitignore", "sub/t.tmp"}));
}

TEST_F(GitIgnoreTest, UnreadableAndLinkedIgnoreFilesAreToldAndTakenAsEmpty)
{
    MakeTree(m_top, {".git/", ".gitignore/", "real=a\n", "sub/", "a", "sub/a"});
    fs::create_symlink("../real", m_top / "sub" / ".gitignore");
    const PruneRules ignore(Named(m_top.string()), {}, true);
    Paths kept;
    Walk(ignore, m_top, kept);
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
    const PruneRules ignore(Named(m_top.string()), {}, true);
    Paths kept;
    Walk(ignore, m_top, kept);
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
    const PruneRules shared(Named(m_top.string()), {}, true);
    std::vector<Paths> seen(4);
    std::vector<std::thread> threads;
    for (Paths& p : seen)
        threads.emplace_back([&shared, &p, this] { Walk(shared, m_top, p); });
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

// An --exclude GLOB leaves out what the same line in an ignore file leaves out: one matcher.
TEST_F(GitIgnoreTest, OrnivoListExcludesAsAnIgnoreFileLineDoes)
{
    MakeTree(m_top,
             {"a/b/f1", "a/x/y/b/f2", "a/c/f3", "a*b", "axb", "x/1.o", "x/y/2.o", "d d", "bb/f4"});
    const QString top = QString::fromStdString(m_top.string());
    struct Case
    {
        const char* glob;
        std::vector<const char*> gone;
        std::vector<const char*> kept;
    };
    const Case cases[] = {
        {"a/**/b", {"f1", "f2"}, {"f3", "bb", "f4"}},
        {"**/b", {"f1", "f2"}, {"f3", "bb"}},
        {"a\\*b", {"a*b"}, {"axb"}},
        {"/x/*.o", {"1.o"}, {"2.o"}},
        {"*.o", {"1.o", "2.o"}, {"axb"}},
        {"[ab]*", {"[a]", "axb", "bb", "f4"}, {"d d", "1.o"}},
        {"d\\ d", {"d d"}, {"axb"}},
        {"b/", {"f1", "f2"}, {"bb"}},
    };
    for (const Case& c : cases)
    {
        Write(m_top / ".ignore", std::string(c.glob) + "\n");
        const Outcome excluded = RunList({"--exclude", c.glob, "--exclude", ".ignore", top});
        const Outcome ignored = RunList({"--gitignore", "--exclude", ".ignore", top});
        ASSERT_EQ(excluded.exitCode, 0) << c.glob << ": " << excluded.err.toStdString();
        ASSERT_EQ(ignored.exitCode, 0) << c.glob;
        EXPECT_EQ(Body(excluded.out).toStdString(), Body(ignored.out).toStdString()) << c.glob;
        for (const char* name : c.gone)
            EXPECT_FALSE(excluded.out.contains(name)) << c.glob << " keeps " << name;
        for (const char* name : c.kept)
            EXPECT_TRUE(excluded.out.contains(name)) << c.glob << " leaves out " << name;
    }
}

// Inputs over the limits are refused with one short line and exit 1, whatever their size.
TEST_F(GitIgnoreTest, OrnivoListRefusesExcludesOverTheLimits)
{
    const QString top = QString::fromStdString(m_top.string());
    const std::string longGlob(100000, 'g');
    Write(m_top / "long.txt", "*.o\n" + std::string(5000, 'x') + "\n");
    std::string big;
    while (big.size() <= (std::size_t(8) << 20))
        big += "some-name\n";
    Write(m_top / "big.txt", big);
    Write(m_top / "bad.txt", "*.o\n\n# comment\n[" + std::string(3000, 'a') + "\n");
    struct Case
    {
        QStringList args;
        std::string message;
    };
    const Case cases[] = {
        {{"--exclude-from", "/dev/zero"},
         "ornivo-list: the --exclude-from file /dev/zero is larger than 8 MiB\n"},
        {{"--exclude-from", top + "/big.txt"},
         "ornivo-list: the --exclude-from file " + m_top.string()
             + "/big.txt is larger than 8 MiB\n"},
        {{"--exclude-from", top + "/long.txt"},
         "ornivo-list: --exclude glob longer than 4096 bytes: \"" + std::string(60, 'x')
             + "\u2026\" (line 2 of " + m_top.string() + "/long.txt)\n"},
        {{"--exclude-from", top + "/bad.txt"},
         "ornivo-list: malformed --exclude glob: \"[" + std::string(59, 'a')
             + "\u2026\" (line 4 of " + m_top.string() + "/bad.txt)\n"},
        {{"--exclude", QString::fromStdString(longGlob)},
         "ornivo-list: --exclude glob longer than 4096 bytes: \"" + std::string(60, 'g')
             + "\u2026\"\n"},
        {{"--exclude", "a[b\nc"}, "ornivo-list: malformed --exclude glob: \"a[b\u240Ac\"\n"},
        {{"--exclude", "#x"},
         "ornivo-list: malformed --exclude glob: \"#x\" (# begins a comment; write \\# for a #)\n"},
    };
    for (const Case& c : cases)
    {
        const Outcome run = RunList(c.args + QStringList{top});
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_EQ(run.err.toStdString(), c.message);
        EXPECT_TRUE(run.out.isEmpty());
    }
}

// An ignore file with a line over the limit: the line is left out and told, the others count;
// the line that once overflowed the matcher's stack is one such.
TEST_F(GitIgnoreTest, OrnivoListLeavesOutAnIgnoreLineOverTheLimitAndSaysSo)
{
    std::string line;
    for (int i = 0; i < 75000; ++i)
        line += "**/";
    MakeTree(m_top, {".git/", ".gitignore=*.log\n" + line + "x\n!keep.log\n", "a.log", "keep.log",
                     "x", "sub/x"});
    const Outcome run = RunList({"--gitignore", QString::fromStdString(m_top.string())});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err.toStdString(), "ornivo-list: " + m_top.string()
                                         + "/.gitignore: line 2 is longer than 4096 bytes (line "
                                           "left out)\n");
    EXPECT_FALSE(run.out.contains("a.log"));
    EXPECT_TRUE(run.out.contains("keep.log"));
    EXPECT_TRUE(run.out.contains("[sub]"));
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
    // What "**" means and the limits, said where the flags are.
    for (const char* said : {"a/**/b: a/b, a/x/y/b", "a\\*b: the name a*b", "At most 4096 bytes",
                             "At most 8 MiB, each line at most 4096 bytes"})
        EXPECT_TRUE(help.out.simplified().contains(said)) << said;
}

} // namespace
