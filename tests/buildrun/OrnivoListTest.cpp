// ornivo-list run as a separate process.
#include "../support/FileSizeLimit.h"
#include "TestFiles.h"

#include <QDate>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

using namespace ornivo::test;

namespace
{

struct Outcome
{
    int exitCode = -1;
    QByteArray out, err;
};

// fileSizeLimit > 0: the child cannot make a file larger than that, as on a full volume.
Outcome RunList(const QStringList& args, const QString& workDir = {}, int fileSizeLimit = 0)
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    if (fileSizeLimit > 0)
        p.setChildProcessModifier([fileSizeLimit]
                                  { FileSizeLimit::ApplyInChild(rlim_t(fileSizeLimit)); });
    p.start(QStringLiteral(ORNIVO_LIST_PATH), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace

class OrnivoListTest : public QObject
{
    Q_OBJECT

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

    void helpAndVersion()
    {
        const Outcome help = RunList({"--help"});
        QCOMPARE(help.exitCode, 0);
        for (const char* word : {"--output", "--date", "--folder-info", "--append", "--replace",
                                 "--include-hidden", "--mark", "130"})
            QVERIFY2(help.out.contains(word), word);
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
        QTest::newRow("bad date") << QStringList{"--date=birth", m_tmp.path()} << "--date" << 0;
        QTest::newRow("bad mark") << QStringList{"--mark=round", m_tmp.path()} << "--mark" << 0;
        QTest::newRow("unknown flag") << QStringList{"--bogus", m_tmp.path()} << "bogus" << 0;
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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORNIVO_LIST_TEST_ENTRY_DELAY_MS", "5");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORNIVO_LIST_PATH), {"-o", out, m_target});
        p.setReadChannel(QProcess::StandardError);
        QVERIFY(p.waitForStarted());
        // The hook announces the first entry, so the signal surely lands inside the walk.
        QByteArray err;
        while (!err.contains("walking") && p.waitForReadyRead(10000))
            err += p.readAllStandardError();
        QVERIFY2(err.contains("walking"), err.constData());
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 130);
        const QStringList lines = DecodeUtf16File(ReadBytes(out));
        QCOMPARE(lines.last(), QString("______  STOPPED by User  ______"));
        QVERIFY(lines.size() < 400);
    }

private:
    QTemporaryDir m_tmp;
    QString m_target;
};

QTEST_GUILESS_MAIN(OrnivoListTest)
#include "OrnivoListTest.moc"
