// ornivo-list run as a separate process.
#include "TestFiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ornivo::test;

namespace
{

// What one run left behind. exitCode stays -1 when the process did not exit by itself, so a crash
// cannot pass for the 0, 1 or 130 the tests compare with.
struct Outcome
{
    int exitCode = -1;
    QByteArray out, err;
};

// Blocks until the child ends, for up to 60 seconds, then reads both channels separately, because
// tests require one of them to be empty. With an empty workDir the child inherits the test's own
// current directory.
Outcome RunList(const QStringList& args, const QString& workDir = {})
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(ORNIVO_LIST_PATH), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace

// QtTest runs the slots in declaration order, with init() before each one, but they all share one
// object and so one m_tmp. Files a slot writes there are still present for later ones:
// defaultsListToStdoutAsUtf8 requires that list.txt is absent, so it has to stay ahead of
// existingOutputNeedsReplace, which creates it.
class OrnivoListTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs again before every test and every data row; mkpath also succeeds on a folder that
    // exists, so repeating it is harmless. The five bytes of "hello" are what flagsReachTheListing
    // expects as "5Bytes".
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
        // "130" is no flag but the exit code of an interrupted run, which the help has to mention
        // too.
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
        // Guards the fixed indexes below, which would otherwise reach past the end of a short
        // output.
        QVERIFY(lines.size() > 6);
        QVERIFY(lines[0].startsWith("Below contents were made by Ornivo at "));
        QCOMPARE(lines[1], QString("File type: No special types"));
        QCOMPARE(lines[3], "[" + m_target + "]");
        QVERIFY(o.out.contains("a.txt"));
        QVERIFY(o.out.contains("\xC3\xBC.log")); // UTF-8, not UTF-16
        QVERIFY(!o.out.contains(".hidden"));
        QVERIFY(!o.out.contains("hello"));
        // The output ends in LF, so split() yields an empty last element and the end line is the
        // one before it: "a\nb\n" gives "a", "b", "".
        QCOMPARE(lines[lines.size() - 2], QString("______  END  ______"));
        QCOMPARE(lines.last(), QString()); // every line ends in LF
        QVERIFY(!QFile::exists(m_tmp.path() + "/list.txt"));
    }

    void flagsReachTheListing()
    {
        const Outcome o =
            RunList({"--include-hidden", "--size", "--mark=curly", "--no-subfolders", m_target});
        QCOMPARE(o.exitCode, 0);
        QVERIFY(o.out.contains(".hidden"));
        QVERIFY(o.out.contains("a.txt  5Bytes"));
        QVERIFY(o.out.contains("{" + m_target.toUtf8() + "}"));
        QVERIFY(!o.out.contains("\xC3\xBC.log"));
    }

    // QtTest pairs this with the slot of the same name without _data and runs that slot once per
    // row.
    void refusalsAreOneLineAndExitOne_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("needle");
        const QString missing = m_tmp.path() + "/nope";
        QTest::newRow("missing folder") << QStringList{missing} << "does not exist";
        QTest::newRow("no folder") << QStringList{} << "FOLDER";
        QTest::newRow("two folders") << QStringList{m_tmp.path(), m_tmp.path()} << "FOLDER";
        QTest::newRow("bad date") << QStringList{"--date=birth", m_tmp.path()} << "--date";
        QTest::newRow("bad mark") << QStringList{"--mark=round", m_tmp.path()} << "--mark";
        QTest::newRow("unknown flag") << QStringList{"--bogus", m_tmp.path()} << "bogus";
        // The needle is the part after the break: the message has to keep the whole argument and
        // still fit on one line.
        QTest::newRow("line break in a flag") << QStringList{"--bo\ngus", m_tmp.path()} << "gus";
        QTest::newRow("line break in the output")
            << QStringList{"-o", m_tmp.path() + "/x\ny/z/list.txt", m_tmp.path()} << "y/z/list.txt";
        QTest::newRow("output folder")
            << QStringList{"-o", m_tmp.path() + "/x/y/list.txt", m_tmp.path()}
            << "cannot be created";
    }

    void refusalsAreOneLineAndExitOne()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, needle);
        const Outcome o = RunList(args);
        QCOMPARE(o.exitCode, 1);
        QVERIFY(o.out.isEmpty());
        QCOMPARE(o.err.count('\n'), 1);
        QVERIFY2(o.err.contains(needle.toUtf8()), o.err.constData());
    }

    // The three runs build on each other: the refusal must leave "keep", --replace turns it into
    // one listing, and --append adds to that one. The output lies beside m_target, not in it, so
    // it does not change the listing.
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
        // Two equal listings plus one line more: 10 lines would become 21.
        QCOMPARE(DecodeUtf16File(ReadBytes(out)).size(), 2 * lines.size() + 1);
    }

    // A socket as output: one stderr line, and the socket stays, with --replace and --append.
    void outputThatIsNoRegularFileIsRefusedAndKept()
    {
        const QString out = m_tmp.path() + "/sock.txt";
        const QByteArray path = out.toUtf8();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly less, so that the zeroed address keeps a terminating null after the copied
        // path; a long temporary path fails here instead of overflowing sun_path.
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
            // lstat looks at the entry itself, so a link put in its place would not pass for the
            // socket.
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
            // RunList would wait for the first run to end, so both processes are started directly.
            // In the first round the file does not exist yet, which covers two runs creating it
            // together.
            QProcess a, b;
            a.start(QStringLiteral(ORNIVO_LIST_PATH), {"--append", "-o", out, m_target});
            b.start(QStringLiteral(ORNIVO_LIST_PATH), {"--append", "-o", out, m_target});
            QVERIFY(a.waitForFinished(60000) && b.waitForFinished(60000));
            QCOMPARE(a.exitCode(), 0);
            QCOMPARE(b.exitCode(), 0);
        }
        const QStringList lines = DecodeUtf16File(ReadBytes(out));
        // Ten rounds of two runs make 20 headers, and below as many end lines.
        QCOMPARE(lines.filter(QRegularExpression("^Below contents were made by Ornivo at ")).size(),
                 20);
        QCOMPARE(lines.count(QString("______  END  ______")), 20);
    }

    void bareOutputNameGoesToCurrentDirectoryAndAnyExtension()
    {
        // The relative name resolves against the child's working directory. --date stands without
        // a value here, and the folder after it must not be taken for one.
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
        // Setting an environment replaces the inherited one, so the system's is copied first.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORNIVO_LIST_TEST_ENTRY_DELAY_MS", "5");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORNIVO_LIST_PATH), {"-o", out, m_target});
        // waitForReadyRead watches only the current read channel, which is standard output by
        // default; the announcement comes on standard error.
        p.setReadChannel(QProcess::StandardError);
        QVERIFY(p.waitForStarted());
        // The hook announces the first entry, so the signal surely lands inside the walk.
        QByteArray err;
        while (!err.contains("walking") && p.waitForReadyRead(10000))
            err += p.readAllStandardError();
        QVERIFY2(err.contains("walking"), err.constData());
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(30000));
        // Death by the signal itself would be a CrashExit, so this shows that the child handled
        // SIGINT and chose 130.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 130);
        const QStringList lines = DecodeUtf16File(ReadBytes(out));
        QCOMPARE(lines.last(), QString("______  STOPPED by User  ______"));
        // The folder holds over 400 files, so fewer lines prove the walk was cut short.
        QVERIFY(lines.size() < 400);
    }

private:
    QTemporaryDir m_tmp;
    QString m_target;
};

// Supplies main() with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(OrnivoListTest)
#include "OrnivoListTest.moc"
