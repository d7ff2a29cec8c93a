// ornivo-list run as a separate process.
#include "RecordsCheck.h"
#include "platform/ResultsPath.h"
#include "tests/support/RunList.h"
#include "tests/support/TestFiles.h"

#include <QCryptographicHash>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace ornivo::test;

class OrnivoListTest : public QObject
{
    Q_OBJECT

    // Two runs writing `out`: the first is held at its first sync of a file in `watched` (by
    // the preloaded pause, told through files in `pause`), where it must hold the lock of
    // out's folder and keep the second, started then, from finishing; let go, both end well.
    void HoldFirstOfTwoRuns(const QString& watched, const QString& pause, const QString& out,
                            const QStringList& firstArgs, const QStringList& secondArgs)
    {
        QProcess first, second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", QStringLiteral(PAUSE_AT_SYNC_PATH));
        env.insert("ORNIVO_PAUSE_SYNC", watched + "/");
        env.insert("ORNIVO_PAUSE_DIR", pause);
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(ORNIVO_LIST_PATH), firstArgs);
        QVERIFY(first.waitForStarted());
        const auto letGo = qScopeGuard([&] { WriteBytes(pause + "/go", ""); });
        QDeadlineTimer deadline(30000);
        while (!QFile::exists(pause + "/paused") && !first.waitForFinished(10)
               && !deadline.hasExpired())
        {
        }
        QVERIFY2(QFile::exists(pause + "/paused"), first.readAllStandardError().constData());
        QVERIFY2(!ornivo::platform::ResultsLock::Acquire(out, 0, {}),
                 "the lock of the file's folder is free while a run is writing the file");
        second.start(QStringLiteral(ORNIVO_LIST_PATH), secondArgs);
        QVERIFY(second.waitForStarted());
        QVERIFY(!second.waitForFinished(500)); // it cannot finish before the lock is free
        WriteBytes(pause + "/go", "");
        QVERIFY(first.waitForFinished(60000) && second.waitForFinished(60000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_tmp.isValid());
        m_target = m_tmp.path() + "/data";
        QVERIFY(QDir().mkpath(m_target + "/sub"));
        WriteBytes(m_target + "/a.txt", "hello");
        WriteBytes(m_target + "/.hidden", "");
        WriteBytes(m_target + "/sub/ü.log", "");
    }

    // Each test its own tree; removed by bytes, as Qt cannot name every file a test makes.
    void cleanup()
    {
        std::error_code ec;
        std::filesystem::remove_all(QFile::encodeName(m_target).toStdString(), ec);
        QVERIFY(!ec);
    }

    void helpAndVersion()
    {
        const Outcome help = RunList({"--help"});
        QCOMPARE(help.exitCode, 0);
        QCOMPARE(RunList({"-h"}).out, help.out);
        // Every option the help lists must work; Qt's --help-all would be listed and then
        // answered with "give exactly one FOLDER".
        QVERIFY(!help.out.contains("--help-all"));
        for (const char* word : {"--output", "--date", "--folder-info", "--append", "--replace",
                                 "--include-hidden", "--mark", "130"})
            QVERIFY2(help.out.contains(word), word);
        // The groups in the order the description gives them.
        qsizetype at = help.out.indexOf("Options:");
        for (const char* flag :
             {"--date <", "--include-hidden", "--exclude <GLOB>", "--max-depth <N>",
              "--one-file-system", "--follow-links", "--output <FILE>", "--encoding <",
              "--json <FILE>", "--csv <FILE>", "--verbose", "--progress"})
        {
            const qsizetype next = help.out.indexOf(flag, at);
            QVERIFY2(next > at, flag);
            at = next;
        }
        const Outcome version = RunList({"--version"});
        QCOMPARE(version.exitCode, 0);
        QCOMPARE(version.out, QByteArray("ornivo-list " ORNIVO_VERSION "\n"));
    }

    void defaultsListToStdoutAsUtf8()
    {
        const Outcome o = RunList({m_target});
        QCOMPARE(o.exitCode, 0);
        QVERIFY(o.err.isEmpty());
        const QStringList lines = QString::fromUtf8(o.out).split('\n');
        QVERIFY(lines.size() > 6);
        QVERIFY(lines[0].startsWith("Below contents were made by Ornivo at "));
        QCOMPARE(lines[1], QString("File type: No special types"));
        QCOMPARE(lines[3], "[" + m_target + "]");
        QVERIFY(o.out.contains("a.txt"));
        QVERIFY(o.out.contains("\xC3\xBC.log")); // UTF-8, not UTF-16
        QVERIFY(!o.out.contains(".hidden"));
        QVERIFY(!o.out.contains("hello"));
        QCOMPARE(lines[lines.size() - 2], QString("______  END  ______"));
        QCOMPARE(lines.last(), QString()); // every line ends in LF
        QVERIFY(!QFile::exists(m_tmp.path() + "/list.txt"));
    }

    // A row per flag: what the listing must show and must not show with it. The folder holds
    // one file of each kind a flag picks or drops; a.txt's access and write times differ.
    void flagsReachTheListing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("notShown");
        const QString t = m_tmp.path() + "/flags";
        using L = QStringList;
        QTest::newRow("hidden size curly no-subfolders")
            << L{"--include-hidden", "--size", "--mark=curly", "--no-subfolders", t}
            << L{".hidden", "a.txt  5Bytes", "{" + t + "}"} << L{"\xC3\xBC.log", "{sub}"};
        QTest::newRow("defaults") << L{t} << L{"[" + t + "]", "a.txt", "[sub]", "[empty]"}
                                  << L{".hidden", "pipe", "5Bytes", "(", "2001/", "2011/"};
        QTest::newRow("types") << L{"--types=log", t} << L{"\xC3\xBC.log"}
                               << L{"a.txt", "pic.jpg", "Report.PDF"};
        QTest::newRow("name") << L{"--name=rep", t} << L{"Report.PDF"} << L{"a.txt", "song.mp3"};
        QTest::newRow("name whole-word")
            << L{"--name=rep", "--whole-word", t} << L{} << L{"Report.PDF"};
        QTest::newRow("name whole-word exact")
            << L{"--name=report", "--whole-word", t} << L{"Report.PDF"} << L{"a.txt"};
        QTest::newRow("name case-sensitive")
            << L{"--name=report", "--case-sensitive", t} << L{} << L{"Report.PDF"};
        QTest::newRow("name case-sensitive match")
            << L{"--name=Rep", "--case-sensitive", t} << L{"Report.PDF"} << L{"a.txt"};
        QTest::newRow("video") << L{"--video", t} << L{"song.mp3", "movie.avi"}
                               << L{"a.txt", "pic.jpg"};
        QTest::newRow("image") << L{"--image", t} << L{"pic.jpg"} << L{"a.txt", "song.mp3"};
        QTest::newRow("document") << L{"--document", t} << L{"a.txt", "Report.PDF"}
                                  << L{"pic.jpg", "tool.zip"};
        QTest::newRow("program") << L{"--program", t} << L{"tool.zip"} << L{"a.txt", "pic.jpg"};
        QTest::newRow("only-folders")
            << L{"--only-folders", t} << L{"[sub]", "[empty]"} << L{"a.txt", "\xC3\xBC.log"};
        QTest::newRow("folder-info")
            << L{"--folder-info", t} << L{"[sub](0 Subfolder, 1 File, Total 0Bytes)"} << L{};
        QTest::newRow("skip-empty") << L{"--skip-empty", t} << L{"[sub]", "a.txt"} << L{"[empty]"};
        QTest::newRow("skip-readonly") << L{"--skip-readonly", t} << L{"a.txt"} << L{"ro.txt"};
        QTest::newRow("include-system") << L{"--include-system", t} << L{"pipe"} << L{};
        QTest::newRow("mark angle")
            << L{"--mark=angle", t} << L{"<" + t + ">", "<sub>"} << L{"[sub]"};
        QTest::newRow("mark none")
            << L{"--mark=none", t} << L{"\n" + t + "\n", "|- sub\n"} << L{"[sub]"};
        QTest::newRow("mark square") << L{"--mark=square", t} << L{"[sub]"} << L{"<sub>"};
        QTest::newRow("date alone is write")
            << L{"--date", t} << L{"a.txt   2011/12/13 11:22:33"} << L{"2001/"};
        QTest::newRow("date write")
            << L{"--date=write", t} << L{"a.txt   2011/12/13 11:22:33"} << L{"2001/"};
        QTest::newRow("date modified, separate")
            << L{"--date", "modified", t} << L{"a.txt   2011/12/13 11:22:33"} << L{"2001/"};
        QTest::newRow("date access")
            << L{"--date=access", t} << L{"a.txt   2001/2/3 10:20:30"} << L{"2011/"};
        QTest::newRow("date creation")
            << L{"--date=creation", t}
            << L{"a.txt   " + QString::number(QDate::currentDate().year())} << L{"2001/", "2011/"};
    }

    void flagsReachTheListing()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, notShown);
        const QString t = m_tmp.path() + "/flags";
        if (!QFileInfo::exists(t))
        {
            QVERIFY(QDir().mkpath(t + "/sub"));
            QVERIFY(QDir().mkpath(t + "/empty"));
            for (const char* name : {".hidden", "Report.PDF", "song.mp3", "movie.avi", "pic.jpg",
                                     "tool.zip", "ro.txt"})
                WriteBytes(t + "/" + name, "");
            WriteBytes(t + "/sub/\xC3\xBC.log", "");
            QCOMPARE(::chmod(QFile::encodeName(t + "/ro.txt").constData(), 0444), 0);
            QCOMPARE(::mkfifo(QFile::encodeName(t + "/pipe").constData(), 0644), 0);
        }
        // Set again each time: nothing reads the file, but a check by hand might.
        WriteBytes(t + "/a.txt", "hello");
        const struct timespec times[2] = {{981195630, 0}, {1323775353, 0}}; // 2001, 2011 UTC
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(t + "/a.txt").constData(), times, 0), 0);
        if (args.contains("--date=creation"))
        {
            struct statx st = {};
            QCOMPARE(
                ::statx(AT_FDCWD, QFile::encodeName(t + "/a.txt").constData(), 0, STATX_BTIME, &st),
                0);
            if (!(st.stx_mask & STATX_BTIME))
                QSKIP("this file system keeps no birth time: the creation kind is unchecked");
        }

        const Outcome o = RunList(args);
        QCOMPARE(o.exitCode, 0);
        QVERIFY2(o.err.isEmpty(), o.err.constData());
        const QString out = QString::fromUtf8(o.out);
        QVERIFY(out.endsWith("______  END  ______\n"));
        for (const QString& s : shown)
            QVERIFY2(out.contains(s), qPrintable(s + " missing in:\n" + out));
        for (const QString& s : notShown)
            QVERIFY2(!out.contains(s), qPrintable(s + " unwanted in:\n" + out));
    }

    void refusalsAreOneLineAndExitOne_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<int>("fileSizeLimit"); // 0: none
        const QString missing = m_tmp.path() + "/nope";
        QTest::newRow("missing folder") << QStringList{missing} << "does not exist" << 0;
        QTest::newRow("no folder") << QStringList{} << "FOLDER" << 0;
        QTest::newRow("two folders") << QStringList{m_tmp.path(), m_tmp.path()} << "FOLDER" << 0;
        QTest::newRow("bad date") << QStringList{"--date=birth", m_tmp.path()}
                                  << "--date takes creation, access or write (or created, "
                                     "accessed, modified), not \"birth\""
                                  << 0;
        QTest::newRow("bad date, separate")
            << QStringList{"--date", "birth", m_tmp.path()} << "not \"birth\"" << 0;
        // What was typed is quoted with its line break shown, not broken over two lines.
        QTest::newRow("bad date with a line break")
            << QStringList{"--date", "birth\nday", m_tmp.path()} << "not \"birth\u240Aday\"" << 0;
        QTest::newRow("depth out of range")
            << QStringList{"--max-depth", "2147483648", m_tmp.path()}
            << "--max-depth takes a number of levels from 0 to 2147483647" << 0;
        QTest::newRow("bad mark") << QStringList{"--mark=round", m_tmp.path()} << "--mark" << 0;
        QTest::newRow("unknown flag") << QStringList{"--bogus", m_tmp.path()} << "bogus" << 0;
        QTest::newRow("malformed glob") << QStringList{"--exclude", "[ab", m_tmp.path()}
                                        << "malformed --exclude glob: \"[ab\"" << 0;
        QTest::newRow("empty glob") << QStringList{"--exclude=/", m_tmp.path()} << "malformed" << 0;
        QTest::newRow("unreadable exclude file")
            << QStringList{"--exclude-from", m_tmp.path() + "/none.txt", m_tmp.path()}
            << "cannot read the --exclude-from file" << 0;
        QTest::newRow("depth not a number")
            << QStringList{"--max-depth", "two", m_tmp.path()} << "--max-depth takes a number" << 0;
        QTest::newRow("negative depth")
            << QStringList{"--max-depth=-1", m_tmp.path()} << "--max-depth takes a number" << 0;
        QTest::newRow("bad encoding") << QStringList{"--encoding", "latin1", m_tmp.path()}
                                      << "--encoding takes utf-8 or utf-16" << 0;
        QTest::newRow("json is -o") << QStringList{"-o", m_tmp.path() + "/same", "--json",
                                                   m_tmp.path() + "/./same", m_tmp.path()}
                                    << "must name different files" << 0;
        QTest::newRow("csv is json") << QStringList{"--csv", "x", "--json", "x", m_tmp.path()}
                                     << "must name different files" << 0;
        QTest::newRow("html is json") << QStringList{"--html", "x", "--json", "x", m_tmp.path()}
                                      << "must name different files" << 0;
        QTest::newRow("html without a name")
            << QStringList{"--html=", m_tmp.path()} << "need a file name" << 0;
        QTest::newRow("html folder missing")
            << QStringList{"--html", m_tmp.path() + "/no/where.html", m_tmp.path()}
            << "cannot write" << 0;
        QTest::newRow("json lines alone")
            << QStringList{"--json-lines", m_tmp.path()} << "--json-lines needs --json FILE" << 0;
        QTest::newRow("json folder missing")
            << QStringList{"--json", m_tmp.path() + "/no/where.json", m_tmp.path()}
            << "cannot write" << 0;
        QTest::newRow("line break in a flag")
            << QStringList{"--bo\ngus", m_tmp.path()} << "gus" << 0;
        QTest::newRow("line break in the output")
            << QStringList{"-o", m_tmp.path() + "/x\ny/z/list.txt", m_tmp.path()} << "y/z/list.txt"
            << 0;
        QTest::newRow("output folder")
            << QStringList{"-o", m_tmp.path() + "/x/y/list.txt", m_tmp.path()}
            << "cannot be created" << 0;
        // /proc reports no free space to anyone, and no one can create a file in it.
        QTest::newRow("low space")
            << QStringList{"-o", "/proc/ornivo-list-test.txt", m_target} << "--force" << 0;
        QTest::newRow("low space forced, write fails")
            << QStringList{"--force", "-o", "/proc/ornivo-list-test.txt", m_target}
            << "failed to write the output file: /proc/ornivo-list-test.txt" << 0;
        // A write failing half-way, for any user: the old file stays (checked below).
        QTest::newRow("write fails half-way")
            << QStringList{"--replace", "-o", m_tmp.path() + "/kept.txt", m_target}
            << "failed to write the output file: " + m_tmp.path() + "/kept.txt" << 1024;
    }

    void refusalsAreOneLineAndExitOne()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, needle);
        QFETCH(int, fileSizeLimit);
        const QString kept = m_tmp.path() + "/kept.txt";
        WriteBytes(kept, "keep");
        if (fileSizeLimit > 0)
            for (int i = 0; i < 100; ++i)
                WriteBytes(QString("%1/sub/file-with-a-long-name-%2.txt").arg(m_target).arg(i), "");
        const Outcome o = RunList(args, {}, fileSizeLimit);
        QCOMPARE(o.exitCode, 1);
        QVERIFY(o.out.isEmpty());
        QCOMPARE(o.err.count('\n'), 1);
        QVERIFY2(o.err.contains(needle.toUtf8()), o.err.constData());
        QCOMPARE(ReadBytes(kept), QByteArray("keep"));
        QCOMPARE(
            QDir(m_tmp.path()).entryList({"kept.txt*", ".kept.txt*"}, QDir::Files | QDir::Hidden),
            QStringList{"kept.txt"});
    }

    // Pruned entries are neither listed nor counted; rows name what must and must not appear.
    void excludePrunes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("name, any depth")
            << QStringList{"--exclude", "node_modules"} << QStringList{"keep.c", "a.txt"}
            << QStringList{"node_modules", "x.js", "y.js"};
        QTest::newRow("wildcard on names")
            << QStringList{"--exclude=*.txt", "--exclude", "?.c"}
            << QStringList{"keep.c", "\xC3\xBC.log", "x.js"} << QStringList{"a.txt", "b.c"};
        QTest::newRow("trailing slash: folders only")
            << QStringList{"--exclude", "build/"} << QStringList{"*- build", "keep.c"}
            << QStringList{"[build]", "o.o"};
        QTest::newRow("path below FOLDER") << QStringList{"--exclude", "src/node_modules"}
                                           << QStringList{"x.js", "keep.c"} << QStringList{"y.js"};
        QTest::newRow("leading slash anchors at FOLDER")
            << QStringList{"--exclude", "/node_modules"} << QStringList{"y.js"}
            << QStringList{"x.js"};
        QTest::newRow("star stays within one folder")
            << QStringList{"--exclude", "*/*.js"} << QStringList{"y.js"} << QStringList{"x.js"};
        QTest::newRow("set of characters") << QStringList{"--exclude", "[ab].*"}
                                           << QStringList{"keep.c"} << QStringList{"a.txt", "b.c"};
        QTest::newRow("from a file, comments skipped")
            << QStringList{"--exclude-from", "EXCLUDES"} << QStringList{"keep.c", "a.txt"}
            << QStringList{"x.js", "y.js", "build"};
    }

    void excludePrunes()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QVERIFY(QDir().mkpath(m_target + "/node_modules"));
        QVERIFY(QDir().mkpath(m_target + "/src/node_modules"));
        QVERIFY(QDir().mkpath(m_target + "/out/build"));
        WriteBytes(m_target + "/node_modules/x.js", "");
        WriteBytes(m_target + "/src/node_modules/y.js", "");
        WriteBytes(m_target + "/src/keep.c", "");
        WriteBytes(m_target + "/b.c", "");
        WriteBytes(m_target + "/build", "");
        WriteBytes(m_target + "/out/build/o.o", "");
        const QString excludes = m_tmp.path() + "/excludes";
        WriteBytes(excludes, "# generated\nnode_modules/\n\n#build\nbuild\r\n");
        args.replaceInStrings("EXCLUDES", excludes);
        const Outcome o = RunList(args << m_target);
        QCOMPARE(o.exitCode, 0);
        QVERIFY2(o.err.isEmpty(), o.err.constData());
        for (const QString& name : present)
            QVERIFY2(o.out.contains(name.toUtf8()), qPrintable(name));
        for (const QString& name : absent)
            QVERIFY2(!o.out.contains(name.toUtf8()), qPrintable(name));
    }

    void excludedFolderIsNotCounted()
    {
        const QString root = m_tmp.path() + "/counted";
        QVERIFY(QDir().mkpath(root + "/cache/deep"));
        QVERIFY(QDir().mkpath(root + "/sub"));
        WriteBytes(root + "/a.txt", "hello");
        WriteBytes(root + "/cache/deep/big.bin", QByteArray(3000, 'x'));
        const Outcome all = RunList({"--folder-info", root});
        QVERIFY2(all.out.contains("(2 Subfolders, 1 File, Total 2.93KB)"), all.out.constData());
        const Outcome pruned = RunList({"--folder-info", "--exclude", "cache/", root});
        QCOMPARE(pruned.exitCode, 0);
        QVERIFY2(pruned.out.contains("(1 Subfolder, 1 File, Total 5Bytes)"),
                 pruned.out.constData());
        // The attribute exclusions differ: a hidden folder is walked unlisted and counted.
        QVERIFY(QDir().rename(root + "/cache", root + "/.cache"));
        const Outcome hidden = RunList({"--folder-info", root});
        QVERIFY(hidden.out.contains("(2 Subfolders, 1 File, Total 2.93KB)"));
    }

    void maxDepthLimitsListedLevels_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("0: the folder's own files")
            << QStringList{"--max-depth", "0"} << QStringList{"  |- a.txt"}
            << QStringList{"[sub]", "\xC3\xBC.log"};
        QTest::newRow("1: one level of folders with their files")
            << QStringList{"--max-depth=1"} << QStringList{"[sub]", "\xC3\xBC.log"}
            << QStringList{"[deeper]", "d.txt"};
        QTest::newRow("1 with folder info: totals include what is not listed")
            << QStringList{"--max-depth", "1", "--folder-info", "--only-folders"}
            << QStringList{"[sub](1 Subfolder, 1 File, Total 1000Bytes)",
                           "(1 Subfolder, 2 Files, Total 1005Bytes)"}
            << QStringList{"[deeper]"};
        QTest::newRow("2: everything here")
            << QStringList{"--max-depth", "2"} << QStringList{"[deeper]", "d.txt"} << QStringList{};
    }

    void maxDepthLimitsListedLevels()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QVERIFY(QDir().mkpath(m_target + "/sub/deeper"));
        WriteBytes(m_target + "/sub/deeper/d.txt", QByteArray(1000, 'd'));
        const Outcome o = RunList(args << m_target);
        QCOMPARE(o.exitCode, 0);
        for (const QString& name : present)
            QVERIFY2(o.out.contains(name.toUtf8()), qPrintable(name + "\n" + o.out));
        for (const QString& name : absent)
            QVERIFY2(!o.out.contains(name.toUtf8()), qPrintable(name));
    }

    // As root every folder can be opened, so a path too long for the system stands in for an
    // unreadable folder; a folder without permissions adds to it when the test is not root.
    void unreadableFoldersAreCountedOnStderr()
    {
        const QByteArray longName(250, 'n');
        std::vector<int> fds{::open(QFile::encodeName(m_target).constData(), O_DIRECTORY)};
        QByteArray path = QFile::encodeName(m_target);
        while (path.size() < PATH_MAX)
        {
            QCOMPARE(::mkdirat(fds.back(), longName.constData(), 0755), 0);
            fds.push_back(::openat(fds.back(), longName.constData(), O_DIRECTORY));
            QVERIFY(fds.back() >= 0);
            path += "/" + longName;
        }
        const bool root = ::geteuid() == 0;
        if (!root)
            QCOMPARE(::chmod(QFile::encodeName(m_target + "/sub").constData(), 0), 0);
        const int expected = root ? 1 : 2;

        const Outcome quiet = RunList({m_target});
        const Outcome verbose = RunList({"--verbose", m_target});
        // Both unreadable folders left out (sub is unreadable only for a user other than root).
        const Outcome clean = RunList({"--exclude", longName, "--exclude", "sub", m_target});
        if (!root)
            ::chmod(QFile::encodeName(m_target + "/sub").constData(), 0755);
        for (std::size_t i = fds.size(); i-- > 1;)
        {
            QCOMPARE(::unlinkat(fds[i - 1], longName.constData(), AT_REMOVEDIR), 0);
            ::close(fds[i]);
        }
        ::close(fds[0]);

        QCOMPARE(quiet.exitCode, 0);
        const QByteArray count =
            QByteArray::number(expected) + (expected == 1 ? " folder" : " folders");
        QCOMPARE(quiet.err, "ornivo-list: " + count + " could not be read\n");
        QCOMPARE(verbose.exitCode, 0);
        const QList<QByteArray> lines = verbose.err.split('\n');
        QCOMPARE(lines.size(), expected + 2);
        QVERIFY2(lines[0].startsWith("ornivo-list: cannot read " + QFile::encodeName(m_target)),
                 lines[0].constData());
        QVERIFY(verbose.err.contains(": path too long\n"));
        QVERIFY(root || verbose.err.contains("/sub: permission denied\n"));
        QCOMPARE(lines[expected], "ornivo-list: " + count + " could not be read");
        // The listing itself does not change (the header's time aside).
        QCOMPARE(verbose.out.mid(verbose.out.indexOf('\n')),
                 quiet.out.mid(quiet.out.indexOf('\n')));
        QVERIFY(clean.err.isEmpty());
    }

    // Folders that cannot be opened and files that cannot be stat-ed (a folder that may be
    // read but not searched), told in one line at the end and named with --verbose. A file
    // counts only when its details were needed. Root is held to the permissions here too.
    void readErrorsAreToldInOneLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("folders"); // without any permission
        QTest::addColumn<int>("files");   // in a folder without search permission
        QTest::addColumn<QByteArray>("line");
        using L = QStringList;
        QTest::newRow("one folder")
            << L{"--size"} << 1 << 0 << QByteArray("1 folder could not be read");
        QTest::newRow("two folders") << L{} << 2 << 0 << QByteArray("2 folders could not be read");
        QTest::newRow("one file") << L{"--size"} << 0 << 1
                                  << QByteArray("1 file could not be read");
        QTest::newRow("three files, dates")
            << L{"--date"} << 0 << 3 << QByteArray("3 files could not be read");
        QTest::newRow("one of each")
            << L{"--size"} << 1 << 1 << QByteArray("1 folder and 1 file could not be read");
        QTest::newRow("several of each") << L{"--folder-info"} << 2 << 3
                                         << QByteArray("2 folders and 3 files could not be read");
        QTest::newRow("records need the details")
            << L{"--replace", "--csv", m_tmp.path() + "/errors.csv"} << 0 << 2
            << QByteArray("2 files could not be read");
        QTest::newRow("names only: no file was read") << L{} << 0 << 2 << QByteArray();
    }

    void readErrorsAreToldInOneLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, folders);
        QFETCH(int, files);
        QFETCH(QByteArray, line);
        QStringList locked;
        for (int i = 0; i < folders; ++i)
        {
            locked << m_target + "/locked" + QString::number(i);
            QVERIFY(QDir().mkpath(locked.back()));
        }
        if (files > 0)
        {
            QVERIFY(QDir().mkpath(m_target + "/blind"));
            for (int i = 0; i < files; ++i)
                WriteBytes(m_target + "/blind/f" + QString::number(i), "x");
            locked << m_target + "/blind";
        }
        for (const QString& folder : locked)
            QCOMPARE(
                ::chmod(QFile::encodeName(folder).constData(), folder.endsWith("blind") ? 0644 : 0),
                0);
        const Outcome quiet = RunList(QStringList(args) << m_target, {}, 0, true);
        const Outcome verbose = RunList(QStringList(args) << "--verbose" << m_target, {}, 0, true);
        for (const QString& folder : locked)
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        if (!PermissionsHold())
            QSKIP("root keeps its power over permissions here: nothing fails to be read");

        QCOMPARE(quiet.exitCode, 0);
        QCOMPARE(verbose.exitCode, 0);
        QCOMPARE(quiet.err, line.isEmpty() ? QByteArray() : "ornivo-list: " + line + "\n");
        const QList<QByteArray> named = verbose.err.split('\n');
        const int reported = line.isEmpty() ? 0 : folders + files;
        QCOMPARE(named.size(), reported + (line.isEmpty() ? 1 : 2));
        for (int i = 0; i < reported; ++i)
        {
            QVERIFY2(named[i].startsWith("ornivo-list: cannot read " + QFile::encodeName(m_target)),
                     named[i].constData());
            QVERIFY2(named[i].endsWith(": permission denied"), named[i].constData());
        }
        for (int i = 0; i < folders; ++i)
            QVERIFY(verbose.err.contains("/locked" + QByteArray::number(i) + ": permission"));
        for (int i = 0; i < files && !line.isEmpty(); ++i)
            QVERIFY(verbose.err.contains("/blind/f" + QByteArray::number(i) + ": permission"));
        // The listing itself does not change (the header's time aside).
        QCOMPARE(verbose.out.mid(verbose.out.indexOf('\n')),
                 quiet.out.mid(quiet.out.indexOf('\n')));
    }

    // A file that cannot be stat-ed has no size and no times: null in JSON, empty in CSV.
    void recordsOfAFileThatCannotBeStated()
    {
        QVERIFY(QDir().mkpath(m_target + "/blind"));
        WriteBytes(m_target + "/blind/f.txt", "12345");
        const QString out = m_tmp.path() + "/blind-records";
        QVERIFY(QDir().mkpath(out));
        const QByteArray blind = QFile::encodeName(m_target + "/blind");
        QCOMPARE(::chmod(blind.constData(), 0644), 0);
        const Outcome o = RunList({"--folder-info", "--json", out + "/r.json", "--csv",
                                   out + "/r.csv", "--json-lines", m_target},
                                  {}, 0, true);
        ::chmod(blind.constData(), 0755);
        if (!PermissionsHold())
            QSKIP("root keeps its power over permissions here: every file can be stat-ed");
        QCOMPARE(o.exitCode, 0);
        const QByteArray json = ReadBytes(out + "/r.json");
        const QByteArray csv = ReadBytes(out + "/r.csv");
        // No size, no times, no inode: the name alone (in the folder of the record before).
        QVERIFY2(json.contains("\n{\"n\":\"f.txt\"}\n"), json.constData());
        QVERIFY2(csv.contains("\r\nblind/f.txt,f.txt,file,,,,,false,false,false,2,,,,\r\n"),
                 csv.constData());
        // The folder holding it counts what it knows.
        QVERIFY2(json.contains("\n{\"p\":\"blind\",\"k\":\"d\",\"s\":0,"), json.constData());
        for (const QByteArray& text : {json, csv})
            QVERIFY(!text.contains("18446744073709551615"));
    }

    // Each record's times are its own file's, however they follow one another: the writer keeps
    // the last text of each field and rewrites only what changed (same second, same day, another
    // day at the same time of day, before 1970, after 2038).
    void recordTimesAreEachFilesOwn()
    {
        const QString dir = m_tmp.path() + "/times";
        const QString out = m_tmp.path() + "/times-records";
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(QDir().mkpath(out));
        const std::int64_t modified[] = {1323775353, 1323775353, 1323820799, 1323820800,
                                         1355443200, 0,          -315619200, 2147483648,
                                         1323864000, 1323775353};
        const int count = int(std::size(modified));
        std::vector<std::int64_t> accessed;
        for (int i = 0; i < count; ++i)
        {
            accessed.push_back(modified[count - 1 - i] + 86400 * (i % 3));
            const QString path = dir + QStringLiteral("/f%1").arg(i, 2, 10, QLatin1Char('0'));
            WriteBytes(path, "");
            const struct timespec times[2] = {{time_t(accessed.back()), 0},
                                              {time_t(modified[i]), 0}};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }
        const Outcome o = RunList({"--json", out + "/r.json", "--csv", out + "/r.csv", dir});
        QCOMPARE(o.exitCode, 0);
        const auto iso = [](std::int64_t t)
        { return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(Qt::ISODate); };
        QHash<QString, QJsonObject> json; // by name; the folder by its path
        const QJsonDocument doc = QJsonDocument::fromJson(ReadBytes(out + "/r.json"));
        for (const QJsonValue& v : doc.object()["records"].toArray())
            json.insert(v.toObject().contains("n") ? v.toObject()["n"].toString()
                                                   : v.toObject()["p"].toString(),
                        v.toObject());
        QHash<QString, QList<QByteArray>> csv; // path,name,kind,size,created,accessed,modified,..
        for (const QByteArray& row : ReadBytes(out + "/r.csv").split('\n'))
            if (row.count(',') > 6)
                csv.insert(QString::fromLatin1(row.split(',')[1]), row.split(','));
        QCOMPARE(json.size(), count + 1); // and the folder
        for (int i = 0; i < count; ++i)
        {
            const QString name = QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY2(json.contains(name) && csv.contains(name), qPrintable(name));
            // In nanoseconds since 1970, whole integers (before 1970 too).
            QCOMPARE(json[name]["m"].toInteger(), modified[i] * 1000000000);
            QCOMPARE(json[name]["a"].toInteger(), accessed[size_t(i)] * 1000000000);
            QCOMPARE(QString::fromLatin1(csv[name][5]), iso(accessed[size_t(i)]));
            QCOMPARE(QString::fromLatin1(csv[name][6]), iso(modified[i]));
        }
    }

    // Every output is kept as it was when any of them fails: the record files are finished
    // before the listing is written, and dropped when the listing fails.
    void failedOutputLeavesEveryOutputAsItWas_data()
    {
        QTest::addColumn<QStringList>("args"); // OUT: the folder of the outputs
        QTest::addColumn<int>("fileSizeLimit");
        QTest::addColumn<QString>("needle");
        using L = QStringList;
        QTest::newRow("records fail after the walk: the listing is not written")
            << L{"--replace", "-o", "OUT/list.txt", "--json", "OUT/r.json"} << 16384
            << "failed to write OUT/r.json (File too large); no output was changed";
        QTest::newRow("the page fails after the walk: the listing is not written")
            << L{"--replace", "-o", "OUT/list.txt", "--html", "OUT/r.html"} << 16384
            << "failed to write OUT/r.html (File too large); no output was changed";
        QTest::newRow("html is -o through a link")
            << L{"--replace", "-o", "OUT/list.txt", "--html", "OUT/link.txt"} << 0
            << "must name different files";
        QTest::newRow("records fail, listing to stdout: nothing is shown")
            << L{"--replace", "--csv", "OUT/r.csv"} << 8192 << "failed to write OUT/r.csv";
        QTest::newRow("the listing fails: the records are dropped")
            << L{"--force", "--replace",  "-o",    "/proc/ornivo-list-test.txt",
                 "--json",  "OUT/r.json", "--csv", "OUT/r.csv"}
            << 0 << "failed to write the output file: /proc/ornivo-list-test.txt";
        QTest::newRow("json is -o through a link")
            << L{"--replace", "-o", "OUT/list.txt", "--json", "OUT/link.txt"} << 0
            << "must name different files";
        QTest::newRow("csv is json through a folder link")
            << L{"--json", "OUT/r.json", "--csv", "OUT/here/r.json"} << 0
            << "must name different files";
        QTest::newRow("csv is -o through a link that leads nowhere yet")
            << L{"-o", "OUT/new.txt", "--csv", "OUT/later.csv"} << 0 << "must name different files";
        QTest::newRow("csv folder missing")
            << L{"--replace", "-o", "OUT/list.txt", "--csv", "OUT/none/r.csv"} << 0
            << "cannot write OUT/none/r.csv";
    }

    void failedOutputLeavesEveryOutputAsItWas()
    {
        QFETCH(QStringList, args);
        QFETCH(int, fileSizeLimit);
        QFETCH(QString, needle);
        // Records of more than the limit: compact as they are, 300 files' of them.
        for (int i = 0; i < 300; ++i)
            WriteBytes(QString("%1/sub/file-with-a-long-name-%2.txt").arg(m_target).arg(i), "");
        const QString out = m_tmp.path() + "/outputs";
        QDir(out).removeRecursively();
        QVERIFY(QDir().mkpath(out));
        for (const char* name : {"list.txt", "r.json", "r.csv", "r.html"})
            WriteBytes(out + "/" + name, "old");
        QCOMPARE(::symlink("list.txt", QFile::encodeName(out + "/link.txt").constData()), 0);
        QCOMPARE(::symlink(".", QFile::encodeName(out + "/here").constData()), 0);
        QCOMPARE(::symlink("new.txt", QFile::encodeName(out + "/later.csv").constData()), 0);
        const QStringList before =
            QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        args.replaceInStrings("OUT", out);
        needle.replace("OUT", out);
        const Outcome o = RunList(args << m_target, {}, fileSizeLimit);
        QCOMPARE(o.exitCode, 1);
        QVERIFY(o.out.isEmpty());
        QCOMPARE(o.err.count('\n'), 1);
        QVERIFY2(o.err.contains(needle.toUtf8()), o.err.constData());
        for (const char* name : {"list.txt", "r.json", "r.csv", "r.html"})
            QCOMPARE(ReadBytes(out + "/" + name), QByteArray("old"));
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
    }

    // --html takes the same walk, its filters too, and leaves the listing as it was.
    void htmlPageFollowsTheWalkAndLeavesTheListing()
    {
        const QString t = m_tmp.path() + "/page";
        QVERIFY(QDir().mkpath(t + "/kept"));
        WriteBytes(t + "/kept/wanted.txt", "12");
        WriteBytes(t + "/dropped.iso", "");
        const QString page = m_tmp.path() + "/p.html";
        const QStringList flags{"--size", "--exclude", "*.iso"};
        const Outcome alone = RunList(QStringList(flags) << t);
        const Outcome both = RunList(QStringList(flags) << "--html" << page << t);
        QCOMPARE(both.exitCode, 0);
        QVERIFY2(both.err.isEmpty(), both.err.constData());
        // The first line tells the time of the run.
        const auto body = [](const QByteArray& out) { return out.mid(out.indexOf('\n')); };
        QCOMPARE(body(both.out), body(alone.out));
        const QByteArray html = ReadBytes(page);
        QVERIFY(html.startsWith("<!DOCTYPE html>"));
        QVERIFY2(html.contains("\"names\":\"/kept/wanted.txt\""), html.left(4000).constData());
        QVERIFY(!html.contains("dropped"));
    }

    // Links to folders, walked on request; a link back to a folder above is listed once.
    void followLinksWalksLinkedFolders_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        using L = QStringList;
        QTest::newRow("not asked: links are files")
            << L{} << L{"  *- toreal\n", "  |    *- up\n", "  |- dangling\n"}
            << L{"[toreal]", "[up]"};
        // The folder is entered once, where the walk first reaches it; the link to it after
        // that is listed as a folder, not entered.
        QTest::newRow("followed")
            << L{"--follow-links"}
            << L{"  |- [real]\n  |    |- [deep]\n  |    |    |- f.txt\n  |    |- [up]\n",
                 "  |- [toreal]\n", "  *- dangling\n"}
            << L{"[up]\n  |    |    |-", "[toreal]\n  |    |-", "[dangling]"};
        QTest::newRow("followed, JSON records")
            << L{"--follow-links", "--json", "RECORDS"}
            << L{"{\"p\":\"toreal\",\"k\":\"d\",", "{\"p\":\"real/deep\",\"k\":\"d\",",
                 "\n{\"n\":\"f.txt\",\"s\":1,", "\n{\"n\":\"dangling\",\"s\":7,"}
            << L{"toreal/deep", "real/up/"};
    }

    void followLinksWalksLinkedFolders()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QVERIFY(QDir().mkpath(m_target + "/real/deep"));
        WriteBytes(m_target + "/real/deep/f.txt", "f");
        const QByteArray root = QFile::encodeName(m_target);
        QCOMPARE(::symlink("real", root + "/toreal"), 0);
        QCOMPARE(::symlink("..", root + "/real/up"), 0);
        QCOMPARE(::symlink("nowhere", root + "/dangling"), 0);
        const QString records = m_tmp.path() + "/links.json";
        QFile::remove(records);
        const bool json = args.contains("RECORDS");
        args.replaceInStrings("RECORDS", records);
        const Outcome o = RunList(args << m_target);
        QCOMPARE(o.exitCode, 0);
        QVERIFY2(o.err.isEmpty(), o.err.constData());
        const QByteArray text = json ? ReadBytes(records) : o.out;
        for (const QString& s : present)
            QVERIFY2(text.contains(s.toUtf8()), qPrintable(s + " missing in:\n" + text));
        for (const QString& s : absent)
            QVERIFY2(!text.contains(s.toUtf8()), qPrintable(s + " unwanted in:\n" + text));
    }

    // /proc is a file system of its own below / on every Linux system: without the flag its
    // files are listed, with it the folder is listed and left.
    void oneFileSystemLeavesMountPoints()
    {
        struct stat root, proc;
        if (::stat("/", &root) != 0 || ::stat("/proc/self", &proc) != 0
            || root.st_dev == proc.st_dev)
            QSKIP("no /proc on its own file system here");
        const Outcome across = RunList({"--max-depth", "1", "/"});
        const Outcome within = RunList({"--max-depth", "1", "--one-file-system", "/"});
        QCOMPARE(across.exitCode, 0);
        QCOMPARE(within.exitCode, 0);
        QVERIFY(across.out.contains("  |- [proc]\n"));
        QVERIFY(within.out.contains("  |- [proc]\n"));
        QVERIFY(across.out.contains("|- cpuinfo\n"));
        QVERIFY(!within.out.contains("cpuinfo"));
        QVERIFY(within.out.contains("[etc]\n  |    |- "));
    }

    // The same lines either way; --append keeps whatever the old file is in.
    void encodingOfTheOutputFile_data()
    {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<bool>("utf8");
        QTest::newRow("utf-8") << QStringList{"--encoding", "utf-8"} << QStringList{} << true;
        QTest::newRow("utf-8, appended with utf-8")
            << QStringList{"--encoding=utf-8"} << QStringList{"--append", "--encoding=utf-8"}
            << true;
        QTest::newRow("utf-8 file keeps utf-8 when utf-16 is asked")
            << QStringList{"--encoding=utf-8"} << QStringList{"--append", "--encoding=utf-16"}
            << true;
        QTest::newRow("utf-16 file keeps utf-16 when utf-8 is asked")
            << QStringList{} << QStringList{"--append", "--encoding=utf-8"} << false;
        QTest::newRow("default") << QStringList{} << QStringList{"--append"} << false;
    }

    void encodingOfTheOutputFile()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(bool, utf8);
        const QString out = m_tmp.path() + "/enc.txt";
        QFile::remove(out);
        QCOMPARE(RunList(QStringList(first) << "-o" << out << m_target).exitCode, 0);
        const Outcome reference = RunList({m_target}); // stdout: the lines, LF, UTF-8
        QStringList expected = QString::fromUtf8(reference.out).split('\n');
        expected.removeLast();
        if (!second.isEmpty())
        {
            QCOMPARE(RunList(QStringList(second) << "-o" << out << m_target).exitCode, 0);
            expected = expected + QStringList{QString()} + expected;
        }
        const QByteArray bytes = ReadBytes(out);
        QStringList lines;
        if (utf8)
        {
            QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
            QVERIFY(!bytes.contains('\r'));
            QVERIFY(bytes.endsWith('\n'));
            lines = QString::fromUtf8(bytes).split('\n');
            lines.removeLast();
        }
        else
        {
            lines = DecodeUtf16File(bytes);
        }
        QCOMPARE(lines.size(), expected.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (!lines[i].startsWith("Below contents")) // the header's time may differ
                QCOMPARE(lines[i], expected[i]);
        QVERIFY(bytes.contains(utf8 ? QByteArray("\xC3\xBC.log") : QByteArray("\xFC\x00.\x00l")));
    }

    // A catalog looked up without the disk: the listing from the records is the listing from
    // the disk, byte for byte (its header time taken from the records), odd names included.
    void listingFromRecordsIsTheListingFromDisk_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("later"); // given with --from, over the records' own
        using L = QStringList;
        QTest::newRow("plain, JSON") << L{"--json", "R"} << L{};
        QTest::newRow("sizes and dates, JSON Lines")
            << L{"--size", "--date", "--json", "R", "--json-lines"} << L{};
        QTest::newRow("hidden, counts, access dates, angle marks") << L{"--include-hidden",
                                                                        "--folder-info",
                                                                        "--date=access",
                                                                        "--mark",
                                                                        "angle",
                                                                        "--json",
                                                                        "R"}
                                                                   << L{};
        QTest::newRow("types, then another date kind")
            << L{"--types", "log;txt", "--date=write", "--json", "R", "--json-lines"}
            << L{"--date=creation"};
    }

    void listingFromRecordsIsTheListingFromDisk()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, later);
        const QByteArray sub = QFile::encodeName(m_target + "/sub/");
        WriteBytes(QString::fromUtf8(sub + "q\"u,o\nte\t<b>&amp;.txt"), "12");
        const int fd = ::open((sub + "\xFF\xFE.log").constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        QVERIFY(QDir().mkpath(m_target + "/sub/deeper/.dot"));
        WriteBytes(m_target + "/sub/deeper/.dot/x.txt", "x");
        const QString out = m_tmp.path() + "/from";
        QDir(out).removeRecursively();
        QVERIFY(QDir().mkpath(out));
        options.replaceInStrings(QRegularExpression("^R$"), out + "/r");
        Outcome o = RunList(QStringList(options) << "-o" << out + "/disk.txt" << m_target);
        QCOMPARE(o.exitCode, 0);
        if (!later.isEmpty()) // the same listing from the disk with the later flag added
        {
            o = RunList(QStringList(options).replaceInStrings(out + "/r", out + "/r2")
                        << later << "-o" << out + "/disk.txt"
                        << "--replace" << m_target);
            QCOMPARE(o.exitCode, 0);
        }
        o = RunList(QStringList{"--from", out + "/r", "-o", out + "/records.txt"} << later);
        QVERIFY2(o.exitCode == 0, o.err.constData());
        const QByteArray disk = ReadBytes(out + "/disk.txt");
        QByteArray records = ReadBytes(out + "/records.txt");
        if (!later.isEmpty()) // two runs: their header times differ
        {
            const QStringList a = DecodeUtf16File(disk), b = DecodeUtf16File(records);
            QCOMPARE(b.mid(1), a.mid(1));
            QVERIFY(b.size() > 8);
            return;
        }
        QVERIFY(disk.size() > 200);
        QCOMPARE(records, disk);
        // The header's time is the records' own, not the time of the second run.
        QByteArray edited = ReadBytes(out + "/r");
        const qsizetype at = edited.indexOf("\"time\":\"") + 8;
        edited.replace(at, edited.indexOf('"', at) - at, "2001-02-03T04:05:06.000Z");
        WriteBytes(out + "/r", edited);
        o = RunList({"--from", out + "/r"});
        QCOMPARE(o.exitCode, 0);
        QVERIFY2(o.out.left(o.out.indexOf('\n')).endsWith(" 04:05:06"), o.out.constData());
    }

    // A file that is not whole records is refused before anything is written.
    void fromRefusesWhatIsNotWholeRecords_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("a listing")
            << QByteArray("Below contents were made by Ornivo\n") << "R: not a record file\n";
        QTest::newRow("newer") << QByteArray(
            "{\"format\":\"ornivo-records\",\"version\":9,\"root\":\"/x\","
            "\"time\":\"2026-01-01T00:00:00.000Z\"}\n{\"end\":\"complete\","
            "\"count\":0}\n") << "R: records of version 9, newer than this program reads (2)\n";
        QTest::newRow("cut short")
            << QByteArray("CUT") << "R: cut short: the records have no end mark\n";
    }

    void fromRefusesWhatIsNotWholeRecords()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString out = m_tmp.path() + "/refuse";
        QDir(out).removeRecursively();
        QVERIFY(QDir().mkpath(out));
        if (bytes == "CUT")
        {
            QCOMPARE(RunList({"--json", out + "/whole", "--json-lines", m_target}).exitCode, 0);
            bytes = ReadBytes(out + "/whole");
            bytes.truncate(bytes.lastIndexOf("{\"end\""));
        }
        WriteBytes(out + "/r", bytes);
        const Outcome o =
            RunList({"--from", out + "/r", "-o", out + "/list.txt", "--json", out + "/again.json"});
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(QString::fromUtf8(o.err), "ornivo-list: " + message.replace("R", out + "/r"));
        QVERIFY(!QFile::exists(out + "/list.txt"));
        QVERIFY(!QFile::exists(out + "/again.json"));
    }

    // --compare answers as diff does: 0 the same, 1 different, 2 trouble.
    void compareExitsAsDiff()
    {
        const QString records = m_tmp.path() + "/then.jsonl";
        QCOMPARE(RunList({"--json", records, "--json-lines", m_target}).exitCode, 0);
        Outcome o = RunList({"--compare", records, m_target});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out, QByteArray());
        QCOMPARE(o.err, QByteArray("ornivo-list: 0 added, 0 removed, 0 modified, 0 moved\n"));
        WriteBytes(m_target + "/sub/new\n<i>.txt", "");
        QVERIFY(QFile::rename(m_target + "/a.txt", m_target + "/sub/a.txt"));
        o = RunList({"--compare", records, m_target});
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(o.out, QByteArray("moved a.txt -> sub/a.txt\nadded sub/new\u240A<i>.txt\n"));
        QCOMPARE(o.err, QByteArray("ornivo-list: 1 added, 0 removed, 0 modified, 1 moved\n"));
        o = RunList({"--compare", records, m_tmp.path() + "/nowhere"});
        QCOMPARE(o.exitCode, 2);
        QCOMPARE(o.out, QByteArray());
    }

    // Each side a folder or a record file, in either order: a folder is walked as the records
    // on the other side were made (hidden entries left out by default), two folders with
    // everything, so a hidden file alike on both sides is never told.
    void compareFoldersAndRecordsEitherWay()
    {
        const QString dir = m_tmp.path() + "/sides";
        const struct timespec times[2] = {{1577836800, 0}, {1577836800, 0}};
        for (const char* side : {"/old", "/new"})
        {
            QVERIFY(QDir().mkpath(dir + side + "/d"));
            for (const char* file : {"/.hidden", "/d/kept.txt"})
            {
                WriteBytes(dir + side + file, "k");
                QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(dir + side + file).constData(),
                                     times, 0),
                         0);
            }
        }
        WriteBytes(dir + "/new/d/added.txt", "a");
        WriteBytes(dir + "/new/.hidden-added", "a");
        QCOMPARE(RunList({"--json-lines", "--json", dir + "/old.jsonl", dir + "/old"}).exitCode, 0);
        QCOMPARE(RunList({"--json-lines", "--json", dir + "/new.jsonl", dir + "/new"}).exitCode, 0);
        const struct
        {
            const char* old;
            const char* now;
            QByteArray out;
        } cases[] = {
            {"/old", "/new", "added .hidden-added\nadded d/added.txt\n"},
            {"/old.jsonl", "/new", "added d/added.txt\n"},
            {"/old", "/new.jsonl", "added d/added.txt\n"},
            {"/old.jsonl", "/new.jsonl", "added d/added.txt\n"},
        };
        for (const auto& c : cases)
        {
            const Outcome o = RunList({"--compare", dir + c.old, dir + c.now});
            QCOMPARE(o.out, c.out);
            QCOMPARE(o.exitCode, 1);
        }
    }

    // A symbolic link's record carries where it points, whatever the target holds (markup,
    // quotes, a line break, a control character, bytes that are not UTF-8); records made from
    // records keep it, and a link pointed elsewhere is a modified entry even when its size and
    // time are what they were.
    void linkTargetsInRecordsAndCompare()
    {
        const QString dir = m_tmp.path() + "/links";
        QVERIFY(QDir().mkpath(dir + "/in/folder"));
        WriteBytes(dir + "/in/file.txt", "x");
        const QByteArray in = QFile::encodeName(dir + "/in/");
        const QByteArray hostile("</script>\"\\\n\x01\xff");
        const struct
        {
            const char* name;
            QByteArray target;
        } links[] = {{"to-file", "file.txt"},
                     {"to-folder", "folder"},
                     {"gone", "missing/target"},
                     {"hostile", hostile}};
        for (const auto& l : links)
            QVERIFY(::symlink(l.target.constData(), (in + l.name).constData()) == 0);
        const QString records = dir + "/r.jsonl", again = dir + "/again.jsonl";
        QCOMPARE(RunList({"--json-lines", "--json", records, dir + "/in"}).exitCode, 0);
        QCOMPARE(RunList({"--from", records, "--json-lines", "--json", again}).exitCode, 0);
        for (const QString& file : {records, again})
        {
            QHash<QString, QJsonObject> byName;
            for (const QByteArray& line : ReadBytes(file).split('\n'))
            {
                const QJsonObject r = QJsonDocument::fromJson(line).object();
                byName.insert(r.value("n").toString() + r.value("p").toString(), r);
            }
            for (const auto& l : links)
            {
                const QJsonObject r = byName.value(l.name);
                QVERIFY2(r.contains("l"), l.name);
                QCOMPARE(r.value("k").toString(), QString()); // a link is listed as a file
                if (l.target == hostile)
                {
                    QCOMPARE(r.value("l").toString(),
                             QString::fromUtf8("</script>\"\\\n\x01\uFFFD"));
                    QCOMPARE(r.value("lx").toString().toLatin1(), hostile.toHex());
                }
                else
                    QCOMPARE(r.value("l").toString().toUtf8(), l.target);
            }
            QVERIFY(!byName.value("file.txt").contains("l"));
            QVERIFY(!byName.value("folder").contains("l"));
        }
        // Pointed at another file of the same length, its time set back: only the target tells.
        struct stat before;
        QVERIFY(::lstat((in + "to-file").constData(), &before) == 0);
        QVERIFY(::unlink((in + "to-file").constData()) == 0);
        QVERIFY(::symlink("FILE.txt", (in + "to-file").constData()) == 0);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, (in + "to-file").constData(), times, AT_SYMLINK_NOFOLLOW)
                == 0);
        const Outcome o = RunList({"--compare", records, dir + "/in"});
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(o.out, QByteArray("modified to-file\n"));
    }

    // --hash: each file's record holds its contents' SHA-256 (names of any bytes; links, folders
    // and records made from records as they were), and compare then goes by contents: a file
    // rewritten with its size and time kept is modified, one only touched is not (records
    // without digests tell the opposite).
    void hashedRecordsCompareByContent()
    {
        const QString dir = m_tmp.path() + "/hashed";
        QVERIFY(QDir().mkpath(dir + "/in/sub"));
        const QByteArray in = QFile::encodeName(dir + "/in/");
        const struct
        {
            QByteArray name;
            QByteArray bytes;
        } files[] = {{"same.txt", "abc"},
                     {"rewritten.txt", "12345"},
                     {"h\n<x>\"\xff.bin", QByteArray(3 << 20, 'z')},
                     {"sub/deep.txt", ""}};
        const struct timespec times[2] = {{1577836800, 0}, {1577836800, 0}};
        for (const auto& f : files)
        {
            // Written by its bytes: the name is not UTF-8.
            const int fd = ::open((in + f.name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, f.bytes.constData(), std::size_t(f.bytes.size())),
                     ssize_t(f.bytes.size()));
            ::close(fd);
            QVERIFY(::utimensat(AT_FDCWD, (in + f.name).constData(), times, 0) == 0);
        }
        QVERIFY(::symlink("same.txt", (in + "link").constData()) == 0);
        const QString plain = dir + "/plain.jsonl", hashed = dir + "/hashed.jsonl",
                      again = dir + "/again.jsonl";
        QCOMPARE(RunList({"--json-lines", "--json", plain, dir + "/in"}).exitCode, 0);
        QCOMPARE(RunList({"--hash", "--json-lines", "--json", hashed, dir + "/in"}).exitCode, 0);
        QCOMPARE(RunList({"--from", hashed, "--json-lines", "--json", again}).exitCode, 0);
        for (const QString& file : {hashed, again})
        {
            QHash<QString, QString> digestOf;
            for (const QByteArray& line : ReadBytes(file).split('\n'))
            {
                const QJsonObject r = QJsonDocument::fromJson(line).object();
                if (r.contains("h"))
                    digestOf.insert(r.value("x").toString().isEmpty()
                                        ? r.value("n").toString()
                                        : QString::fromLatin1(QByteArray::fromHex(
                                            r.value("x").toString().toLatin1())),
                                    r.value("h").toString());
            }
            QCOMPARE(digestOf.size(), qsizetype(std::size(files)));
            for (const auto& f : files)
            {
                const QByteArray name = f.name.mid(f.name.lastIndexOf('/') + 1);
                QCOMPARE(
                    digestOf.value(name.contains('\xff') ? QString::fromLatin1(name)
                                                         : QString::fromUtf8(name)),
                    QString::fromLatin1(
                        QCryptographicHash::hash(f.bytes, QCryptographicHash::Sha256).toHex()));
            }
        }
        QVERIFY(!ReadBytes(plain).contains("\"h\""));

        WriteBytes(dir + "/in/rewritten.txt", "54321");
        QVERIFY(::utimensat(AT_FDCWD, (in + "rewritten.txt").constData(), times, 0) == 0);
        QVERIFY(::utimensat(AT_FDCWD, (in + "same.txt").constData(), nullptr, 0) == 0);
        const struct
        {
            QString old;
            QStringList more;
            QByteArray out;
        } cases[] = {
            {hashed, {}, "modified rewritten.txt\n"},
            {again, {}, "modified rewritten.txt\n"},
            {plain, {}, "modified same.txt\n"},
            {plain, {"--hash"}, "modified same.txt\n"}, // one side without digests
        };
        for (const auto& c : cases)
        {
            const Outcome o = RunList(QStringList{"--compare", c.old, dir + "/in"} + c.more);
            QCOMPARE(o.out, c.out);
            QCOMPARE(o.exitCode, 1);
        }

        const Outcome o = RunList({"--hash", dir + "/in"});
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(o.err, QByteArray("ornivo-list: --hash needs --json FILE (the digests go into the "
                                   "records)\n"));
    }

    // Several --from files make one listing: each file's tree a folder below the first file's
    // folder, named by its root's last part (with the file's name where two roots share one),
    // and in records and a web page made from them alike. One bad file writes nothing.
    void severalCatalogsInOneListing()
    {
        const QString dir = m_tmp.path() + "/catalogs";
        for (const char* tree : {"/x/usb/docs", "/y/usb", "/z/photos <&>"})
            QVERIFY(QDir().mkpath(dir + tree));
        WriteBytes(dir + "/x/usb/docs/a.txt", "a");
        WriteBytes(dir + "/y/usb/b.txt", "bb");
        WriteBytes(dir + "/z/photos <&>/c\n.jpg", "ccc");
        QVERIFY(QDir().mkpath(dir + "/cat"));
        const QStringList files{dir + "/cat/usb-1.jsonl", dir + "/cat/usb-2.jsonl",
                                dir + "/cat/photos.jsonl"};
        const QStringList roots{dir + "/x/usb", dir + "/y/usb", dir + "/z/photos <&>"};
        for (qsizetype i = 0; i < files.size(); ++i)
            QCOMPARE(RunList({"--size", "--json-lines", "--json", files[i], roots[i]}).exitCode, 0);
        QStringList args;
        for (const QString& f : files)
            args << "--from" << f;
        const QString all = dir + "/all.jsonl";
        const Outcome o = RunList(args
                                  + QStringList{"-o", dir + "/all.txt", "--json-lines", "--json",
                                                all, "--html", dir + "/all.html"});
        QCOMPARE(o.exitCode, 0);
        QStringList paths;
        QJsonObject head;
        for (const QByteArray& line : ReadBytes(all).split('\n'))
        {
            const QJsonObject r = QJsonDocument::fromJson(line).object();
            if (r.contains("format"))
                head = r;
            if (r.contains("p"))
                paths << r.value("p").toString();
        }
        QCOMPARE(head.value("root").toString(), dir + "/cat");
        paths.sort();
        QCOMPARE(paths, (QStringList{".", "photos <&>", "usb (usb-1.jsonl)",
                                     "usb (usb-1.jsonl)/docs", "usb (usb-2.jsonl)"}));
        const QString listing = DecodeUtf16File(ReadBytes(dir + "/all.txt")).join('\n');
        for (const char* name : {"usb (usb-1.jsonl)", "usb (usb-2.jsonl)", "photos <&>", "a.txt",
                                 "b.txt", "c\u240A.jpg"})
            QVERIFY2(listing.contains(QString::fromUtf8(name)), name);
        QVERIFY(ReadBytes(dir + "/all.html").contains("usb (usb-2.jsonl)"));

        WriteBytes(dir + "/cat/bad.jsonl", "not records\n");
        const Outcome bad =
            RunList(args + QStringList{"--from", dir + "/cat/bad.jsonl", "-o", dir + "/none.txt"});
        QCOMPARE(bad.exitCode, 1);
        QVERIFY(bad.err.contains("bad.jsonl: not a record file"));
        QVERIFY(!QFile::exists(dir + "/none.txt"));
    }

    // The records are read back by Python's own json and csv modules: every format must give
    // the same records, odd names intact and undecodable bytes recoverable from the hex field.
    void recordsParseBackInPython()
    {
        const QByteArray sub = QFile::encodeName(m_target + "/sub/");
        WriteBytes(QString::fromUtf8(sub + "q\"u,o\nte\ttab.txt"), "12");
        const int fd = ::open((sub
                               + "\xFF\xFE"
                                 "bad")
                                  .constData(),
                              O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        for (const int c : kControlNameCodes)
            WriteBytes(QString::asprintf("%s/sub/ctl-%02x-%c.txt", qPrintable(m_target), c, c), "");
        const QString out = m_tmp.path() + "/rec";
        QVERIFY(QDir().mkpath(out));
        const QStringList common{"--include-hidden", "--folder-info", "-o", out + "/list.txt",
                                 "--replace"};
        Outcome o = RunList(QStringList(common) << "--json" << out + "/r.json"
                                                << "--csv" << out + "/r.csv" << m_target);
        QCOMPARE(o.exitCode, 0);
        QVERIFY2(o.err.isEmpty(), o.err.constData());
        o = RunList(QStringList{"--include-hidden", "--folder-info", "--json-lines", "--json",
                                out + "/r.jsonl", m_target});
        QCOMPARE(o.exitCode, 0);

        QProcess python;
        python.start("python3", {"-c", kRecordsScript, out});
        QVERIFY(python.waitForFinished(30000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        const QByteArray records = python.readAllStandardOutput();
        for (const char* line : kExpectedRecords)
            QVERIFY2(records.contains(line), (QByteArray(line) + "\n" + records).constData());
        QVERIFY2(records.contains("control names: 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 "
                                  "11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f 22 2c 5c 7f\n"),
                 records.constData());
        QCOMPARE(records.count('\n'), qsizetype(std::size(kExpectedRecords)) + 1);
        // The listing beside them is the one written without them.
        const QByteArray withRecords = ReadBytes(out + "/list.txt");
        QCOMPARE(RunList(QStringList(common) << m_target).exitCode, 0);
        const QStringList a = DecodeUtf16File(withRecords),
                          b = DecodeUtf16File(ReadBytes(out + "/list.txt"));
        QCOMPARE(a.mid(1), b.mid(1));
    }

    void refusedRunWritesNoOutput()
    {
        const QString out = m_tmp.path() + "/refused";
        QVERIFY(QDir().mkpath(out));
        WriteBytes(out + "/list.txt", "keep");
        WriteBytes(out + "/r.csv", "old");
        const Outcome o = RunList({"-o", out + "/list.txt", "--json", out + "/r.json", "--csv",
                                   out + "/r.csv", m_target});
        QCOMPARE(o.exitCode, 1);
        QVERIFY(o.err.contains("--replace"));
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"list.txt", "r.csv"}));
        QCOMPARE(ReadBytes(out + "/r.csv"), QByteArray("old"));
    }

    // A record file whose sync fails keeps its old content and the run fails, naming it, even
    // though the system tells the failure only once (a second sync of the same file passes).
    void failedRecordSyncIsNotASuccess()
    {
        const QString out = m_tmp.path() + "/sync";
        const QString listing = m_tmp.path() + "/sync-listing";
        QVERIFY(QDir().mkpath(out));
        QVERIFY(QDir().mkpath(listing));
        WriteBytes(out + "/r.json", "old");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", QStringLiteral(FAIL_FIRST_SYNC_PATH));
        // The record file's temporary (often unnamed) is the only file written in its folder.
        env.insert("ORNIVO_FAIL_SYNC", out + "/");
        // A sanitizer build's runtime must otherwise come first among the loaded libraries.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORNIVO_LIST_PATH),
                {"--replace", "-o", listing + "/list.txt", "--json", out + "/r.json", m_target});
        QVERIFY(p.waitForFinished(60000));
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains("failed to write " + QFile::encodeName(out) + "/r.json ("
                              + QByteArray(std::strerror(EIO)) + ")"),
                 err.constData());
        QCOMPARE(ReadBytes(out + "/r.json"), QByteArray("old"));
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList({"r.json"}));
    }

    // Each folder read takes 0.7 s and too few entries pass for the per-entry clock check: the
    // lines come while the walk waits for its folders, as on a slow share or in a huge folder.
    void progressLinesForLogs()
    {
        for (int i = 0; i < 100; ++i)
            WriteBytes(QString("%1/sub/f%2.txt").arg(m_target).arg(i), "");
        QProcess p;
        p.setProcessEnvironment(SlowReads(700));
        for (const bool asked : {true, false})
        {
            p.start(QStringLiteral(ORNIVO_LIST_PATH),
                    asked ? QStringList{"--progress", m_target} : QStringList{m_target});
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
            const QByteArray err = WithoutSlowReads(p.readAllStandardError());
            if (!asked)
            {
                QCOMPARE(err, QByteArray()); // stderr is not a terminal: nothing
                continue;
            }
            QVERIFY2(err.startsWith("ornivo-list: ") && err.contains(" entries, in "),
                     err.constData());
            QVERIFY(!err.contains('\r') && !err.contains('\033'));
            QVERIFY(err.endsWith('\n'));
        }
    }

    void existingOutputNeedsReplace()
    {
        const QString out = m_tmp.path() + "/list.txt";
        WriteBytes(out, "keep");
        Outcome o = RunList({"-o", out, m_target});
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(o.err.count('\n'), 1);
        QVERIFY(o.err.contains("--replace"));
        QCOMPARE(ReadBytes(out), QByteArray("keep"));

        o = RunList({"--replace", "-o", out, m_target});
        QCOMPARE(o.exitCode, 0);
        QVERIFY(o.out.isEmpty());
        const QStringList lines = DecodeUtf16File(ReadBytes(out));
        QCOMPARE(lines.last(), QString("______  END  ______"));
        QCOMPARE(lines[3], "[" + m_target + "]");

        o = RunList({"--append", "-o", out, m_target});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(DecodeUtf16File(ReadBytes(out)).size(), 2 * lines.size() + 1);
    }

    // The help shows "--date <creation|access|write>": that form works like "--date=KIND",
    // and "--date" before the folder still means the write time.
    void dateKindAsNextWordOrAttached()
    {
        QFile a(m_target + "/a.txt");
        QVERIFY(a.open(QIODevice::ReadWrite));
        QVERIFY(a.setFileTime(QDateTime(QDate(2019, 12, 25), QTime(9, 0), Qt::UTC),
                              QFileDevice::FileAccessTime));
        a.close();
        const Outcome help = RunList({"--help"});
        QVERIFY(help.out.contains("--date <creation|access|write>"));
        const Outcome attached = RunList({"--date=access", m_target});
        const Outcome separate = RunList({"--date", "access", m_target});
        QCOMPARE(separate.exitCode, 0);
        QVERIFY2(separate.err.isEmpty(), separate.err.constData());
        QVERIFY(attached.out.contains("a.txt   2019/12/25 9:00:00"));
        QCOMPARE(separate.out.mid(separate.out.indexOf('\n')),
                 attached.out.mid(attached.out.indexOf('\n'))); // all but the header's time
        const Outcome bare = RunList({"--date", m_target});
        QCOMPARE(bare.exitCode, 0);
        QVERIFY(!bare.out.contains("2019/12/25"));
    }

    // A socket as output: one stderr line, and the socket stays, with --replace and --append.
    void outputThatIsNoRegularFileIsRefusedAndKept()
    {
        const QString out = m_tmp.path() + "/sock.txt";
        const QByteArray path = out.toUtf8();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(path.size() < qsizetype(sizeof address.sun_path));
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        for (const char* mode : {"--replace", "--append"})
        {
            const Outcome o = RunList({mode, "-o", out, m_target});
            QCOMPARE(o.exitCode, 1);
            QCOMPARE(o.err.count('\n'), 1);
            QVERIFY2(o.err.contains("is not a regular file"), o.err.constData());
            struct stat st;
            QCOMPARE(::lstat(path.constData(), &st), 0);
            QVERIFY(S_ISSOCK(st.st_mode));
        }
        ::close(fd);
    }

    // Two runs appending to one file at the same moment, ten times: every listing is kept.
    void concurrentAppendsLoseNoListing()
    {
        const QString out = m_tmp.path() + "/shared.txt";
        for (int round = 0; round < 10; ++round)
        {
            QProcess a, b;
            a.start(QStringLiteral(ORNIVO_LIST_PATH), {"--append", "-o", out, m_target});
            b.start(QStringLiteral(ORNIVO_LIST_PATH), {"--append", "-o", out, m_target});
            QVERIFY(a.waitForFinished(60000) && b.waitForFinished(60000));
            QCOMPARE(a.exitCode(), 0);
            QCOMPARE(b.exitCode(), 0);
        }
        const QStringList lines = DecodeUtf16File(ReadBytes(out));
        QCOMPARE(lines.filter(QRegularExpression("^Below contents were made by Ornivo at ")).size(),
                 20);
        QCOMPARE(lines.count(QString("______  END  ______")), 20);
    }

    // A run appending to a file holds its lock from reading the old file until the new one is
    // in place: held at its sync, the lock is taken, and a second run appending to the same file
    // waits for it. Both listings are kept.
    void appendHoldsTheResultsLockUntilWritten()
    {
        const QString folder = m_tmp.path() + "/locked";
        const QString pause = m_tmp.path() + "/pause";
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(pause));
        const QString out = folder + "/shared.txt";
        QCOMPARE(RunList({"-o", out, m_target}).exitCode, 0);
        HoldFirstOfTwoRuns(folder, pause, out, {"--append", "-o", out, m_target},
                           {"--append", "-o", out, m_target});
        if (QTest::currentTestFailed())
            return;
        const QStringList lines = DecodeUtf16File(ReadBytes(out));
        QCOMPARE(lines.filter(QRegularExpression("^Below contents were made by Ornivo at ")).size(),
                 3);
        QCOMPARE(lines.count(QString("______  END  ______")), 3);
    }

    // Every output of a run is under the run's lock, not only the listing: a run held at the
    // sync of its records (or web page) holds the lock of their folder, and a second run writing
    // the same records file with its listing elsewhere waits for it. Both end well, and the file
    // left is whole.
    void otherOutputsAreUnderTheRunsLock_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("lastLine"); // how a whole file of that kind ends
        QTest::addRow("json") << "--json"
                              << "shared.json" << QByteArray("\"end\":\"complete\",\"count\":4}");
        QTest::addRow("csv") << "--csv"
                             << "shared.csv" << QByteArray("");
        QTest::addRow("html") << "--html"
                              << "shared.html" << QByteArray("</html>");
    }

    void otherOutputsAreUnderTheRunsLock()
    {
        QFETCH(QString, flag);
        QFETCH(QString, name);
        QFETCH(QByteArray, lastLine);
        const QString base = m_tmp.path() + "/lock-" + name;
        const QString shared = base + "/shared", pause = base + "/pause";
        QVERIFY(QDir().mkpath(shared) && QDir().mkpath(pause) && QDir().mkpath(base + "/a")
                && QDir().mkpath(base + "/b"));
        const QString out = shared + "/" + name;
        HoldFirstOfTwoRuns(shared, pause, out, {"-o", base + "/a/list.txt", flag, out, m_target},
                           {"-o", base + "/b/list.txt", flag, out, m_target});
        if (QTest::currentTestFailed())
            return;
        const QList<QByteArray> lines = ReadBytes(out).trimmed().split('\n');
        QVERIFY(lines.size() > 1);
        QVERIFY2(lines.last().trimmed().endsWith(lastLine), lines.last().constData());
        QCOMPARE(QDir(shared).entryList(QDir::Files | QDir::Hidden).size(), 1); // no leftover
    }

    void bareOutputNameGoesToCurrentDirectoryAndAnyExtension()
    {
        const Outcome o = RunList({"-o", "list.log", "--date", m_target}, m_tmp.path());
        QCOMPARE(o.exitCode, 0);
        QVERIFY(ReadBytes(m_tmp.path() + "/list.log").startsWith("\xFF\xFE"));
    }

    void interruptWritesStoppedListingAndExits130()
    {
        for (int i = 0; i < 400; ++i)
            WriteBytes(QString("%1/sub/f%2.txt").arg(m_target).arg(i), "");
        const QString out = m_tmp.path() + "/stopped.txt";
        QProcess p;
        p.setProcessEnvironment(SlowReads(300));
        p.start(QStringLiteral(ORNIVO_LIST_PATH), {"-o", out, m_target});
        p.setReadChannel(QProcess::StandardError);
        QVERIFY(p.waitForStarted());
        // The first read of the target is announced, so the signal surely lands inside the walk.
        QByteArray err;
        while (!err.contains("slow read: ") && p.waitForReadyRead(10000))
            err += p.readAllStandardError();
        QVERIFY2(err.contains("slow read: "), err.constData());
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 130);
        const QStringList lines = DecodeUtf16File(ReadBytes(out));
        QCOMPARE(lines.last(), QString("______  STOPPED by User  ______"));
        QVERIFY(lines.size() < 400);
    }

    // Every output gets the listing's path check, with its words: nothing that is no regular
    // file is opened or replaced, and a link that leads nowhere does not make its target.
    void outputsRefuseWhatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("node"); // fifo, device, dangling, fifo link
        QTest::addColumn<QString>("needle");
        const QString special = "is not a regular file (a pipe, socket or device)";
        const QString dangling = "is a symbolic link to a file that does not exist";
        for (const char* flag : {"-o", "--json", "--csv"})
        {
            const QString f = flag;
            QTest::addRow("%s fifo", flag) << f << "fifo" << special;
            QTest::addRow("%s device", flag) << f << "device" << special;
            QTest::addRow("%s link to a fifo", flag) << f << "fifo link" << special;
            QTest::addRow("%s dangling link", flag) << f << "dangling" << dangling;
        }
    }

    void outputsRefuseWhatIsNoRegularFile()
    {
        QFETCH(QString, flag);
        QFETCH(QString, node);
        QFETCH(QString, needle);
        const QString out = m_tmp.path() + "/nodes";
        QDir(out).removeRecursively();
        QVERIFY(QDir().mkpath(out));
        const QByteArray path = QFile::encodeName(out + "/out");
        if (node == "device")
        {
            // The null device's numbers, made in the test's own folder, never the host's /dev.
            if (::mknod(path.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("cannot make a device node here (needs root): this row is unchecked");
        }
        else if (node == "fifo")
            QCOMPARE(::mkfifo(path.constData(), 0644), 0);
        else if (node == "fifo link")
        {
            QCOMPARE(::mkfifo(QFile::encodeName(out + "/fifo").constData(), 0644), 0);
            QCOMPARE(::symlink("fifo", path.constData()), 0);
        }
        else
            QCOMPARE(::symlink("made-through-the-link", path.constData()), 0);
        struct stat before;
        QCOMPARE(::lstat(path.constData(), &before), 0);
        const QStringList entries =
            QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

        const Outcome o = RunList({"--replace", flag, out + "/out", m_target});
        QCOMPARE(o.exitCode, 1);
        QCOMPARE(o.err.count('\n'), 1);
        QVERIFY2(o.err.contains(needle.toUtf8()), o.err.constData());
        struct stat after;
        QCOMPARE(::lstat(path.constData(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), entries);
    }

    // --json and --csv keep an existing file unless --replace, as -o does; "-" is standard
    // output for one output, and never a file named "-".
    void recordOutputsReplaceRuleAndStandardOutput_data()
    {
        QTest::addColumn<QStringList>("args"); // OUT: the outputs' folder
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("needle"); // in stderr (exit 1) or stdout (exit 0)
        using L = QStringList;
        QTest::newRow("json exists") << L{"--json", "OUT/r.json"} << 1
                                     << "ornivo-list: the output file exists (use --replace): "
                                        "OUT/r.json\n";
        QTest::newRow("csv exists") << L{"--csv", "OUT/r.csv"} << 1
                                    << "ornivo-list: the output file exists (use --replace): "
                                       "OUT/r.csv\n";
        QTest::newRow("json to stdout")
            << L{"-o", "OUT/new.txt", "--json", "-"} << 0 << "{\"p\":\".\",\"k\":\"d\"";
        QTest::newRow("csv to stdout")
            << L{"-o", "OUT/new.txt", "--csv", "-"} << 0 << "path,name,kind,size,";
        QTest::newRow("-o to stdout") << L{"-o", "-"} << 0 << "______  END  ______\n";
        QTest::newRow("two on stdout") << L{"--json", "-"} << 1
                                       << "ornivo-list: only one output can go to standard "
                                          "output (\"-\"); without -o the listing goes there\n";
    }

    void recordOutputsReplaceRuleAndStandardOutput()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, needle);
        const QString out = m_tmp.path() + "/rules";
        QDir(out).removeRecursively();
        QVERIFY(QDir().mkpath(out));
        WriteBytes(out + "/r.json", "old");
        WriteBytes(out + "/r.csv", "old");
        args.replaceInStrings("OUT", out);
        needle.replace("OUT", out);
        const Outcome o = RunList(args << m_target, out);
        QCOMPARE(o.exitCode, exitCode);
        QVERIFY2((exitCode == 0 ? o.out : o.err).contains(needle.toUtf8()),
                 (o.err + o.out).constData());
        QCOMPARE(ReadBytes(out + "/r.json"), QByteArray("old"));
        QCOMPARE(ReadBytes(out + "/r.csv"), QByteArray("old"));
        QVERIFY(!QFile::exists(out + "/-"));
        if (args.contains("--json") && exitCode == 0)
            QVERIFY(QJsonDocument::fromJson(o.out).object()["records"].isArray());
    }

    // Started with standard output and error closed, the files the run opens must not become
    // them: the listing (to standard output) would be written into the record file.
    void closedStandardStreamsAreNoOutputs()
    {
        const QString out = m_tmp.path() + "/closed";
        QVERIFY(QDir().mkpath(out));
        QProcess p;
        p.setChildProcessModifier(
            []
            {
                ::close(1);
                ::close(2);
            });
        p.start(QStringLiteral(ORNIVO_LIST_PATH), {"--json", out + "/r.json", m_target});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(ReadBytes(out + "/r.json"), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        // data, a.txt, sub, sub/ü.log (.hidden is not listed)
        QCOMPARE(doc.object()["records"].toArray().size(), 4);
    }

    // A run killed between naming its new file and putting it in place leaves a hidden name
    // beside the target; the next run of that output removes it.
    void leftoverOfAKilledRunIsRemoved()
    {
        const QString out = m_tmp.path() + "/leftover";
        QVERIFY(QDir().mkpath(out));
        for (const char* name : {".r.json.ornivo-new", ".list.txt.ornivo-new"})
            WriteBytes(out + "/" + name, "from a killed run");
        const Outcome o = RunList({"-o", out + "/list.txt", "--json", out + "/r.json", m_target});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"list.txt", "r.json"}));
        QVERIFY(QJsonDocument::fromJson(ReadBytes(out + "/r.json")).object()["records"].isArray());
    }

    // Runs replacing the same three outputs at once, each listing its own folder: every
    // output names the folder of one and the same run.
    void concurrentRunsLeaveOutputsOfOneRun()
    {
        const QString out = m_tmp.path() + "/shared";
        QVERIFY(QDir().mkpath(out));
        constexpr int kRuns = 3;
        for (int r = 0; r < kRuns; ++r)
            QVERIFY(QDir().mkpath(QString("%1/run%2").arg(m_tmp.path()).arg(r)));
        for (int r = 0; r < kRuns; ++r)
            for (int i = 0; i < 200; ++i)
                WriteBytes(QString("%1/run%2/f%3").arg(m_tmp.path()).arg(r).arg(i), "");
        for (int round = 0; round < 15; ++round)
        {
            std::vector<std::unique_ptr<QProcess>> runs;
            for (int r = 0; r < kRuns; ++r)
            {
                runs.push_back(std::make_unique<QProcess>());
                runs.back()->start(QStringLiteral(ORNIVO_LIST_PATH),
                                   {"--replace", "-o", out + "/list.txt", "--json", out + "/r.json",
                                    "--csv", out + "/r.csv",
                                    QString("%1/run%2").arg(m_tmp.path()).arg(r)});
            }
            for (auto& p : runs)
            {
                QVERIFY(p->waitForFinished(60000));
                QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
            }
            const QStringList lines = DecodeUtf16File(ReadBytes(out + "/list.txt"));
            const QString listed = lines.value(3).mid(1).chopped(1); // "[FOLDER]"
            const QString name = QFileInfo(listed).fileName();
            const QJsonObject json = QJsonDocument::fromJson(ReadBytes(out + "/r.json")).object();
            QCOMPARE(QFileInfo(json["root"].toString()).fileName(), name);
            QVERIFY2(ReadBytes(out + "/r.csv").contains("\r\n.," + name.toUtf8() + ",folder,"),
                     qPrintable(name));
        }
    }

    // A name that is not valid UTF-8, as the target folder and directly in it: found, listed
    // as names are shown elsewhere, and its bytes given in every record at every depth.
    void targetAndNamesThatAreNotUtf8()
    {
        const QByteArray root = QFile::encodeName(m_tmp.path()) + "/bad\xFFroot";
        QCOMPARE(::mkdir(root.constData(), 0755), 0);
        QCOMPARE(::mkdir((root + "/sub").constData(), 0755), 0);
        for (const QByteArray& name : {root + "/f\xFE", root + "/sub/g\xFD"})
        {
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        QProcess p;
        // The folder's bytes as the argument, as a shell passes them (a QString cannot).
        p.start("/bin/sh",
                {"-c",
                 "exec \"$0\" --csv - -o \"$1\" \"$(printf '%s/bad\\377root' "
                 "\"$2\")\"",
                 QStringLiteral(ORNIVO_LIST_PATH), m_tmp.path() + "/bad.txt", m_tmp.path()});
        QVERIFY(p.waitForFinished(60000));
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(err.isEmpty(), err.constData());
        // CSV keeps both hex columns last: name_hex, path_hex.
        QHash<QByteArray, QByteArray> pathHexByNameHex;
        for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        {
            const QList<QByteArray> cells = line.trimmed().split(',');
            if (cells.size() >= 2)
                pathHexByNameHex.insert(cells[cells.size() - 2], cells.last());
        }
        QCOMPARE(pathHexByNameHex["66fe"], QByteArray("66fe"));
        QCOMPARE(pathHexByNameHex["67fd"], QByteArray("7375622f67fd"));
        const QStringList lines = DecodeUtf16File(ReadBytes(m_tmp.path() + "/bad.txt"));
        QCOMPARE(lines.value(3), "[" + m_tmp.path() + "/bad\uFFFDroot]");
        QVERIFY(lines.contains("  *- f\uFFFD"));
        std::error_code ec;
        std::filesystem::remove_all(root.toStdString(), ec);
    }

    // Append keeps the old file's encoding, byte-order mark included, and its text: a UTF-8
    // file with a stray byte stays UTF-8 (the byte becomes U+FFFD); an empty file takes the
    // encoding asked for.
    void appendKeepsTheOldEncoding_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<QByteArray>("begins"); // the new file's first bytes
        QTest::addColumn<QByteArray>("absent");
        using L = QStringList;
        QTest::newRow("stray byte stays utf-8")
            << L{"--encoding", "utf-8"} << QByteArray("caf\xC3\xA9\nx\xFFy\n")
            << QByteArray("caf\xC3\xA9\nx\xEF\xBF\xBDy\n\n") << QByteArray("\xC3\x83");
        QTest::newRow("mark kept")
            << L{"--encoding", "utf-8"} << QByteArray("\xEF\xBB\xBFold\n")
            << QByteArray("\xEF\xBB\xBFold\n\nBelow") << QByteArray("\xFF\xFE");
        QTest::newRow("empty takes utf-16")
            << L{"--encoding", "utf-16"} << QByteArray() << QByteArray("\xFF\xFE\r\0\n\0B\0", 8)
            << QByteArray("\n\n");
        QTest::newRow("no --encoding keeps utf-8")
            << L{} << QByteArray("old\n") << QByteArray("old\n\nBelow") << QByteArray("\xFF\xFE");
        QTest::newRow("no --encoding keeps utf-16")
            << L{} << QByteArray("\xFF\xFEo\0\r\0\n\0", 8)
            << QByteArray("\xFF\xFEo\0\r\0\n\0\r\0\n\0B\0", 14) << QByteArray("\n\nBelow");
    }

    void appendKeepsTheOldEncoding()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, old);
        QFETCH(QByteArray, begins);
        QFETCH(QByteArray, absent);
        const QString file = m_tmp.path() + "/appended.txt";
        WriteBytes(file, old);
        const Outcome o = RunList(QStringList(args) << "--append"
                                                    << "-o" << file << m_target);
        QCOMPARE(o.exitCode, 0);
        const QByteArray now = ReadBytes(file);
        QVERIFY2(now.startsWith(begins), now.left(40).toHex().constData());
        QVERIFY2(!now.contains(absent), now.left(40).toHex().constData());
    }

private:
    // ornivo-list's environment with every read of a folder below the target slowed by `ms`.
    QProcessEnvironment SlowReads(int ms) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", QStringLiteral(SLOW_READS_PATH));
        env.insert("ORNIVO_SLOW_READS_UNDER", m_target);
        env.insert("ORNIVO_SLOW_READS_MS", QString::number(ms));
        return env;
    }
    static QByteArray WithoutSlowReads(const QByteArray& err)
    {
        QByteArray kept;
        for (const QByteArray& line : err.split('\n'))
            if (!line.startsWith("slow read: ") && !line.isEmpty())
                kept += line + '\n';
        return kept;
    }

    // Whether a child run with permissionsHold is refused a folder without permissions (root
    // may lack the right to drop its power over them, in some containers).
    bool PermissionsHold()
    {
        const QString probe = m_tmp.path() + "/probe";
        QDir().mkpath(probe);
        ::chmod(QFile::encodeName(probe).constData(), 0);
        const Outcome o = RunList({"--verbose", probe}, {}, 0, true);
        ::chmod(QFile::encodeName(probe).constData(), 0755);
        return o.err.contains(": permission denied\n");
    }

    QTemporaryDir m_tmp;
    QString m_target;
};

QTEST_GUILESS_MAIN(OrnivoListTest)
#include "OrnivoListTest.moc"
