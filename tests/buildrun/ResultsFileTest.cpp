// Encoding and decoding of results files, and the header and type lines.
#include "buildrun/ResultsFile.h"
#include "buildrun/BuildTexts.h"
#include "engine/ResultLines.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QIODevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ornivo::test
{
namespace
{

TEST(ResultsFileTest, EncodesMarkUtf16LeAndCrLfAfterEveryLine)
{
    const QStringList lines{"[/data]", "", QString::fromUtf8("  *- 日本語 😀.txt")};
    TResultLines rl;
    rl.Assign(lines);
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/list.txt";
    QString error;
    ASSERT_TRUE(WriteResultsFile(path, rl, &error)) << error.toStdString();
    EXPECT_EQ(ReadBytes(path), Utf16File(lines));
    ASSERT_TRUE(WriteResultsFile(path, TResultLines(), &error)) << error.toStdString();
    EXPECT_EQ(ReadBytes(path), QByteArray("\xFF\xFE", 2));
}

TEST(ResultsFileTest, Utf8HasNoMarkAndLfAfterEveryLineAndIsRecognised)
{
    const QStringList lines{"[/data]", "", QString::fromUtf8("  *- 日本語 😀.txt")};
    TResultLines rl;
    rl.Assign(lines);
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/list.txt";
    QString error;
    ASSERT_TRUE(WriteResultsFile(path, rl, &error, ResultsEncoding::Utf8)) << error.toStdString();
    EXPECT_EQ(ReadBytes(path),
              QByteArray("[/data]\n\n  *- ") + QString::fromUtf8("日本語 😀.txt").toUtf8() + "\n");
    EXPECT_EQ(EncodingOfFile(path, ResultsEncoding::Utf16Le), ResultsEncoding::Utf8);
    ASSERT_TRUE(WriteResultsFile(path, rl, &error)) << error.toStdString();
    EXPECT_EQ(EncodingOfFile(path, ResultsEncoding::Utf8), ResultsEncoding::Utf16Le);
    ASSERT_TRUE(WriteResultsFile(path, TResultLines(), &error, ResultsEncoding::Utf8));
    EXPECT_EQ(ReadBytes(path), QByteArray());
    // An empty file has no encoding of its own: the one asked for.
    EXPECT_EQ(EncodingOfFile(path, ResultsEncoding::Utf16Le), ResultsEncoding::Utf16Le);
    EXPECT_EQ(EncodingOfFile(path, ResultsEncoding::Utf8), ResultsEncoding::Utf8);
}

struct DecodeCase
{
    const char* name;
    QByteArray bytes;
    QStringList lines;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(DecodeTest, SplitsLinesByMarkAndBreaks)
{
    EXPECT_EQ(DecodeTextLines(GetParam().bytes), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeTest,
    ::testing::Values(DecodeCase{"Empty", "", {}}, DecodeCase{"OnlyBreak", "\n", {""}},
                      DecodeCase{"NoFinalBreak", "a\nb", {"a", "b"}},
                      DecodeCase{"FinalCrLfMakesNoExtraLine", "a\r\nb\r\n", {"a", "b"}},
                      DecodeCase{"CrAloneAndEmptyLines", "a\r\rb\n\n", {"a", "", "b", ""}},
                      DecodeCase{
                          "Utf8WithoutMark", "gr\xC3\xBC\xC3\x9F", {QString::fromUtf8("grüß")}},
                      DecodeCase{"Utf8Mark", "\xEF\xBB\xBFx", {"x"}},
                      // An old file in a one-byte code page keeps every letter.
                      DecodeCase{"Latin1WithoutMark", "caf\xE9\r\nna\xEFve", {"café", "naïve"}},
                      DecodeCase{"Utf16LeMarkDropped", Utf16File({"a", "b"}), {"a", "b"}},
                      DecodeCase{"Utf16BeMark", QByteArray("\xFE\xFF\x00x\x00\n", 6), {"x"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ResultsFileTest, WriteReplacesExistingFileAndFailsIntoMissingFolder)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/list.txt";
    WriteBytes(path, "old");
    QString error;
    TResultLines rl;
    rl.Assign({"new"});
    ASSERT_TRUE(WriteResultsFile(path, rl, &error)) << error.toStdString();
    EXPECT_EQ(ReadBytes(path), Utf16File({"new"}));
    EXPECT_FALSE(WriteResultsFile(tmp.path() + "/missing/list.txt", rl, &error));
    EXPECT_FALSE(error.isEmpty());
}

QStringList ManyLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QString::fromUtf8("  |    |- file-%1 😀 ü.txt  1.5KB").arg(i);
    return lines;
}

// Lines are streamed to disk in chunks; the bytes must be exactly the whole encoding, also
// across chunk boundaries and with characters outside the basic plane.
TEST(ResultsFileTest, StreamedWriteEqualsOnePieceEncoding)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/big.txt";
    WriteBytes(path, "old");
    const QStringList lines = ManyLines(60000);
    TResultLines rl;
    rl.Assign(lines);
    QString error;
    ASSERT_TRUE(WriteResultsFile(path, rl, &error)) << error.toStdString();
    EXPECT_EQ(ReadBytes(path), Utf16File(lines));
    EXPECT_GT(ReadBytes(path).size(), 2 << 20);
}

// A volume that fills up after `room` bytes: the write that crosses it is taken only in part,
// as write(2) does on a full disk, and every later one fails outright.
class FullDevice : public QIODevice
{
public:
    explicit FullDevice(qint64 room)
        : m_room(room)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    QByteArray Taken;
    int WritesAfterFull = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        if (m_full)
        {
            ++WritesAfterFull;
            return -1;
        }
        const qint64 taken = std::min(len, m_room - Taken.size());
        Taken.append(data, taken);
        if (taken < len)
        {
            m_full = true;
            setErrorString(QStringLiteral("No space left on device"));
        }
        return taken;
    }

private:
    qint64 m_room;
    bool m_full = false;
};

// Every failed write, wherever in the stream it happens, is a failure with the device's text;
// nothing is written after it. Room for everything is a success with exactly the file's bytes.
TEST(ResultsFileTest, DeviceFullAfterSomeBytesFailsWithItsError)
{
    const QStringList lines = ManyLines(40000); // about 2.8 MB: three chunks
    const QByteArray whole = Utf16File(lines);
    TResultLines rl;
    rl.Assign(lines);
    for (const qint64 room :
         {qint64(0), qint64(1), qint64(2), qint64(1 << 20), qint64(whole.size() - 1)})
    {
        SCOPED_TRACE(room);
        FullDevice device(room);
        QString error;
        EXPECT_FALSE(WriteResultsTo(device, rl, &error));
        EXPECT_EQ(error, QStringLiteral("No space left on device"));
        EXPECT_EQ(device.WritesAfterFull, 0);
        EXPECT_EQ(device.Taken, whole.left(room));
    }
    FullDevice roomy(whole.size());
    QString error;
    EXPECT_TRUE(WriteResultsTo(roomy, rl, &error)) << error.toStdString();
    EXPECT_EQ(roomy.Taken, whole);
}

// A write that fails half-way (the file-size limit stands in for a full volume, for any user)
// leaves the old file whole and no temporary file beside it: for a listing larger than a file's
// own write buffer, and for one small enough that only the final flush would fail.
TEST(ResultsFileTest, WriteFailingHalfWayKeepsTheOldFile)
{
    for (const int count : {2000, 60})
    {
        SCOPED_TRACE(count);
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/list.txt";
        const QByteArray old = Utf16File({"old line", "kept"});
        WriteBytes(path, old);
        TResultLines rl;
        rl.Assign(ManyLines(count));
        QString error;
        bool written = true;
        {
            FileSizeLimit limit(1024);
            ASSERT_TRUE(limit.ok());
            written = WriteResultsFile(path, rl, &error);
        }
        EXPECT_FALSE(written);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.txt"});
    }
}

TEST(BuildTextsTest, HeaderUsesShortDateAndLongTimeWithoutZone)
{
    const QDateTime at(QDate(2021, 3, 7), QTime(14, 5, 9));
    EXPECT_EQ(HeaderLine(at, QLocale(QLocale::English, QLocale::UnitedStates)),
              "Below contents were made by Ornivo at 3/7/21 2:05:09 PM");
    EXPECT_EQ(HeaderLine(at, QLocale(QLocale::German, QLocale::Germany)),
              "Below contents were made by Ornivo at 07.03.21 14:05:09");
}

TEST(BuildTextsTest, TypeSummaryAndTypeLine)
{
    struct Row
    {
        QString other;
        bool video, image, document, program;
        QString names;
        QString line;
    };
    const Row rows[] = {
        {"", false, false, false, false, "", "File type: No special types"},
        {"txt;doc", true, false, false, true, "", "File type: txt;doc Vedio files Program files"},
        {"", false, true, true, false, "", "File type: Image files Document files"},
        {"", false, false, false, false, "a*;b", "File type: No special types;  File name: a*;b"},
    };
    for (const Row& r : rows)
    {
        TBuildOptions o;
        o.OtherTypes = r.other;
        o.MediaFiles = r.video;
        o.ImageFiles = r.image;
        o.DocumentFiles = r.document;
        o.ProgramFiles = r.program;
        o.NamePatterns = r.names;
        EXPECT_EQ(TypeLine(o), r.line);
    }
}

} // namespace
} // namespace ornivo::test
