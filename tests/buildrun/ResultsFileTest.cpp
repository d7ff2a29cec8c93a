// Encoding and decoding of results files, and the header and type lines.
#include "buildrun/ResultsFile.h"
#include "TestFiles.h"
#include "buildrun/BuildTexts.h"
#include "engine/ResultLines.h"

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

// Lines are streamed to disk in chunks; the bytes must be exactly the whole encoding, also
// across chunk boundaries and with characters outside the basic plane.
TEST(ResultsFileTest, StreamedWriteEqualsOnePieceEncoding)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/big.txt";
    WriteBytes(path, "old");
    QStringList lines;
    for (int i = 0; i < 60000; ++i)
        lines << QString::fromUtf8("  |    |- file-%1 😀 ü.txt  1.5KB").arg(i);
    TResultLines rl;
    rl.Assign(lines);
    QString error;
    ASSERT_TRUE(WriteResultsFile(path, rl, &error)) << error.toStdString();
    EXPECT_EQ(ReadBytes(path), Utf16File(lines));
    EXPECT_GT(ReadBytes(path).size(), 2 << 20);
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
