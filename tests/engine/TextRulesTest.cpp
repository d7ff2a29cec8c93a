// Options clean-up and type test, name patterns, size and date texts.
#include "engine/BuildOptions.h"
#include "engine/Patterns.h"
#include "engine/SizeDateText.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>

namespace ornivo
{
namespace
{

// One row: the two texts as typed, whether the image group is on, and what the options must hold
// after the clean-up.
struct PrepareCase
{
    const char* otherIn;
    const char* patternsIn;
    bool imageGroup;
    const char* otherOut;
    const char* patternsOut;
    // Expected type list, looked at only in rows where not all files are listed.
    const char* wanted;
    bool listAll;
};

TEST(PrepareBuildOptions, CleansTextsAndDerivesFields)
{
    // Wanted types come out in lower case and lose a dot that follows a separator: "TXT; Doc,.pdf"
    // is kept as "TXT;Doc;.pdf" and gives "txt;doc;pdf". A dot at the very start of the list
    // stays. A pattern, a type or a group turns the listing of all files off, whereas blanks alone
    // do not.
    const PrepareCase cases[] = {
        {"", "", false, "", "", "", true},
        {"  \t ", " ", false, "", "", "", true},
        {"", "report", false, "", "report", "", false},
        {"TXT; Doc,.pdf", "", false, "TXT;Doc;.pdf", "", "txt;doc;pdf", false},
        {"txt,,doc", "", false, "txt;doc", "", "txt;doc", false},
        {" txt ; doc ", "", false, "txt;doc", "", "txt;doc", false},
        {"tar..gz", "", false, "tar.gz", "", "tar.gz", false},
        {".txt;doc", "", false, ".txt;doc", "", ".txt;doc", false},
        {"", "a**b, c", false, "", "a*b;c", "", false},
        {"", "", true, "", "", "", false},
    };
    for (const PrepareCase& c : cases)
    {
        TBuildOptions o;
        o.OtherTypes = QString::fromUtf8(c.otherIn);
        o.NamePatterns = QString::fromUtf8(c.patternsIn);
        o.ImageFiles = c.imageGroup;
        PrepareBuildOptions(o);
        // Names the row in each failure below, since the checks themselves show only the values.
        SCOPED_TRACE(c.otherIn + std::string(" | ") + c.patternsIn);
        EXPECT_EQ(o.OtherTypes, QString::fromUtf8(c.otherOut));
        EXPECT_EQ(o.NamePatterns, QString::fromUtf8(c.patternsOut));
        EXPECT_EQ(o.ListAllFiles, c.listAll);
        if (!c.listAll)
        {
            EXPECT_EQ(o.WantedTypes, QString::fromUtf8(c.wanted));
        }
    }
}

// Only the values 0 to 2 have marks. Others, negative ones included, must give empty texts and not
// an index out of range.
TEST(PrepareBuildOptions, MarksForEveryFolderMarkValue)
{
    const struct
    {
        int mark;
        const char* open;
        const char* close;
    } cases[] = {{0, "[", "]"}, {1, "<", ">"}, {2, "{", "}"},
                 {3, "", ""},   {-1, "", ""},  {9, "", ""}};
    for (const auto& c : cases)
    {
        TBuildOptions o;
        o.FolderMark = c.mark;
        PrepareBuildOptions(o);
        EXPECT_EQ(o.MarkOpen, QLatin1String(c.open)) << c.mark;
        EXPECT_EQ(o.MarkClose, QLatin1String(c.close)) << c.mark;
    }
}

TEST(CleanTexts, LoopsUntilNoDoubleSeparatorsRemain)
{
    // Each loop runs once in its turn: " ;" can leave a ";;" behind.
    EXPECT_EQ(CleanTypeText("a;;;;b ; ;c....d"), "a;b;;c.d");
    // Only spaces beside a separator go, so those around the dot in "c . d" stay.
    EXPECT_EQ(CleanPatternText("a****b;;c . d"), "a*b;c . d");
}

// The clean-up means "replace each pair until none is left", in this order; on random texts
// of the characters that matter the one-pass clean-up must give exactly that.
TEST(CleanTexts, AgreeWithReplacingUntilAbsentOnRandomTexts)
{
    // One replace pass does not look again at what it has written: ";;;;" becomes ";;" after the
    // first pass and ";" after the second, hence the loop.
    const auto untilAbsent = [](QString text, const char* from, const char* to)
    {
        while (text.contains(QLatin1String(from)))
            text.replace(QLatin1String(from), QLatin1String(to));
        return text;
    };
    // The order of the steps is part of the rule. Commas turn first so that they fold together
    // with semicolons, and spaces go after the folding, which is why "b ; ;c" ends as "b;;c".
    const auto separators = [&](QString text)
    {
        text.replace(QLatin1Char(','), QLatin1Char(';'));
        text = untilAbsent(text, ";;", ";");
        text = untilAbsent(text, " ;", ";");
        return untilAbsent(text, "; ", ";");
    };
    std::mt19937 rng(11);
    // Characters that appear twice are drawn twice as often, which makes runs of separators, dots
    // and stars likely.
    const char alphabet[] = ";;  ,..**a";
    for (int round = 0; round < 20000; ++round)
    {
        QString text;
        const int length = int(rng() % 16);
        // The array size counts the closing null character, so it is subtracted to keep it out of
        // the texts.
        for (int i = 0; i < length; ++i)
            text += QLatin1Char(alphabet[rng() % (sizeof alphabet - 1)]);
        // Type texts fold double dots and pattern texts fold double stars; each leaves the other
        // kind as it is.
        ASSERT_EQ(CleanTypeText(text), untilAbsent(separators(text), "..", "."))
            << text.toStdString();
        ASSERT_EQ(CleanPatternText(text), untilAbsent(separators(text), "**", "*"))
            << text.toStdString();
    }
}

// Only the part after the last dot counts, and it must equal a listed type as a whole, ignoring
// case. "x.jp" is therefore no image, and "tar.gz" in the list never matches, because the
// extension of "backup.tar.gz" is "gz".
TEST(IsWantedType, GroupsAndOtherTypesMatchWholeLastExtensions)
{
    const struct
    {
        const char* name;
        bool image;
        bool media;
        const char* other;
        bool wanted;
    } cases[] = {
        {"x.jpeg", true, false, "", true},
        {"x.JPG", true, false, "", true},
        {"x.jp", true, false, "", false},
        {"x.jpeg.bak", true, false, "", false},
        {"README", true, false, "txt", false},
        {"name.", false, false, "txt", false},
        {"song.mp", false, true, "", false},
        {"song.rm", false, true, "", true},
        {"song.RMVB", false, true, "", true},
        {"a.txt", false, false, "TXT; Doc,.pdf", true},
        {"b.DOC", false, false, "TXT; Doc,.pdf", true},
        {"c.Pdf", false, false, "TXT; Doc,.pdf", true},
        {"d.docx", false, false, "TXT; Doc,.pdf", false},
        {"backup.tar.gz", false, false, "tar..gz", false},
        {"backup.tar.gz", false, false, "gz", true},
        {".profile", false, false, "profile", true},
    };
    for (const auto& c : cases)
    {
        TBuildOptions o;
        o.ImageFiles = c.image;
        o.MediaFiles = c.media;
        o.OtherTypes = QString::fromUtf8(c.other);
        // Must run before the type test, so that the typed list is cleaned and the wanted types
        // are derived from it.
        PrepareBuildOptions(o);
        EXPECT_EQ(IsWantedType(QString::fromUtf8(c.name), o), c.wanted)
            << c.name << " / " << c.other;
    }
}

// One pattern text and one file name, with the two switches and the expected answer.
struct PatternCase
{
    const char* pattern;
    const char* name;
    bool wholeWord;
    bool caseSensitive;
    bool matches;
};

// Fixes the matching rules by example, including those that differ from ordinary wildcards. "a*b"
// accepts "axbx.txt", and "a*b*c" accepts "abxc" but not "axbyc", so replacing the matcher with a
// standard glob would break these rows.
TEST(MatchesPatternList, LooseWildcardRules)
{
    // With whole word on, "report" no longer takes "reports.txt" and "*.txt" no longer takes
    // "notes.txt". A trailing ';' as in "*.txt;" also lets ".profile" in, whose bare name is
    // empty, but not "a.doc".
    const PatternCase cases[] = {
        {"report", "Annual Report 2020.docx", false, false, true},
        {"report", "Annual Report 2020.docx", false, true, false},
        {"report", "report.txt", true, false, true},
        {"report", "Report.doc", true, false, true},
        {"report", "reports.txt", true, false, false},
        {"*.txt", "notes.txt", true, false, false},
        {"*.txt", "notes.txt", false, false, true},
        {"*.txt", "notes.TXT", false, false, true},
        {"*.txt", "notes.txt.bak", false, false, false},
        {"*.txt", "notes.text", false, false, false},
        {"IMG_*.jpg", "IMG_0001.JPG", false, false, true},
        {"IMG_*.jpg", "IMG_0001.JPG", false, true, false},
        {"IMG_*.jpg", "img_0001.jpeg", false, false, false},
        {"*.gz", "backup.tar.gz", false, false, true},
        {"tar.gz", "backup.tar.gz", false, false, true},
        {"backup.tar", "backup.tar.gz", false, false, false},
        {"a*", "abc.txt", false, false, true},
        {"a*", "cab.txt", false, false, false},
        {"*b", "ab.txt", false, false, true},
        {"*b", "bab.txt", false, false, true},
        {"*b", "bx.txt", false, false, false},
        {"*ab", "xy.txt", false, false, false},
        {"a*b", "axbx.txt", false, false, true},
        {"a*b", "xab.txt", false, false, false},
        {"a*c", "ac", false, false, true},
        {"a*c", "abc", false, false, true},
        {"a*b*c", "abxc", false, false, true},
        {"a*b*c", "axbyc", false, false, false},
        {"*a*b*c", "xaybzc", false, false, true},
        {"x*", "x", false, false, true},
        {"*x", "x", false, false, true},
        {"*x*", "x", false, false, true},
        {".txt", ".txt", false, false, true},
        {".txt", "a.txt", false, false, false},
        {"x.", "x.txt", false, false, true},
        {"x.", "x.doc", false, false, true},
        {"x.", "x", false, false, false},
        {"*.txt;", ".profile", false, false, true},
        {"*.txt;", "a.doc", false, false, false},
        {"*.txt;*.doc", "a.doc", false, false, true},
        {"*", "anything.at.all", false, false, true},
        {"*.*", "noext", false, false, false},
    };
    for (const PatternCase& c : cases)
        EXPECT_EQ(MatchesPatternList(QString::fromUtf8(c.pattern), QString::fromUtf8(c.name),
                                     {c.wholeWord, c.caseSensitive}),
                  c.matches)
            << c.pattern << " vs " << c.name << " ww=" << c.wholeWord << " cs=" << c.caseSensitive;
}

// The folder part ends at the last '/', and the extension starts at the last dot after it, so the
// dot in "a.b/" does no harm. A backslash is an ordinary character of the name, and a name that
// begins with its only dot leaves nothing.
TEST(BareName, LastComponentWithoutItsExtension)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {{"", ""},
                 {"archive.tar.gz", "archive.tar"},
                 {".profile", ""},
                 {"README", "README"},
                 {"/home/u/a.b/file.txt", "file"},
                 {"back\\slash.txt", "back\\slash"}};
    for (const auto& c : cases)
        EXPECT_EQ(BareName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// The unit comes from the exact byte count: 1048575 is below 1 MB, so it is shown in KB and rounds
// up to "1024KB". Exact halves go to the even digit: 1152 / 1024 = 1.125 gives 1.12, and 2432 /
// 1024 = 2.375 gives 2.38. GB is the largest unit.
TEST(SizeText, UnitChosenBeforeRoundingHalvesToEven)
{
    const struct
    {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {{0, "0Bytes"},           {1, "1Bytes"},          {1023, "1023Bytes"},
                 {1024, "1KB"},           {1536, "1.5KB"},        {1152, "1.12KB"},
                 {2432, "2.38KB"},        {5000, "4.88KB"},       {1048575, "1024KB"},
                 {1048576, "1MB"},        {4000000, "3.81MB"},    {1073741823, "1024MB"},
                 {1073741824, "1GB"},     {5368709120ULL, "5GB"}, {1099511627776ULL, "1024GB"},
                 {~0ULL, "17179869184GB"}};
    const TextEnv env;
    for (const auto& c : cases)
        EXPECT_EQ(SizeText(c.bytes, env), QLatin1String(c.text)) << c.bytes;
    // The separator comes from the environment passed in and appears only when there are decimals
    // to show.
    TextEnv comma;
    comma.DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(SizeText(1536, comma), "1,5KB");
    EXPECT_EQ(SizeText(1024, comma), "1KB");
}

TEST(TotalSizeText, WideTotalsKeepTheRulesOfSizeText)
{
    const TextEnv env;
    // Totals that fit in 64 bits must read exactly like single sizes, the largest value included.
    for (std::uint64_t bytes : {0ULL, 1023ULL, 1152ULL, 1048575ULL, 5368709120ULL, ~0ULL})
        EXPECT_EQ(TotalSizeText(bytes, env), SizeText(bytes, env)) << bytes;
    // The cast comes first because shifting a 64-bit value by 64 places is undefined.
    const ByteTotal two64 = ByteTotal(1) << 64;
    // Each total is past 64 bits. 2^64 bytes divided by 2^30 gives 2^34 = 17179869184GB, and the
    // second row is three times the largest signed 64-bit value. The texts are rounded, but the
    // digits must be exact to the last byte.
    const struct
    {
        ByteTotal bytes;
        const char* text;
        const char* digits;
    } cases[] = {
        {two64, "17179869184GB", "18446744073709551616"},
        {3 * ((two64 >> 1) - 1), "25769803776GB", "27670116110564327421"},
        {two64 * 1024 + two64 / 2, "17600775979008GB", "18898689303515435630592"},
        {~ByteTotal(0), "316912650057057350374175801344GB",
         "340282366920938463463374607431768211455"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(TotalSizeText(c.bytes, env), QLatin1String(c.text)) << c.text;
        EXPECT_EQ(TotalDigits(c.bytes), QLatin1String(c.digits)) << c.digits;
    }
}

// File time of a UTC date: seconds since 1601-01-01, which lies 11644473600 seconds before the
// Unix epoch, times the 10,000,000 ticks in a second.
FileTime Ticks(int y, int mo, int d, int h, int mi, int s)
{
    const qint64 unix = QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
    return FileTime(unix + 11644473600LL) * 10000000ULL;
}

// The offset is added as it stands, with no daylight saving rule for the date, so March and July
// shift by the same hour. Month, day and hour have no leading zero, but minutes and seconds do.
TEST(FileTimeText, TodaysOffsetAppliedToEveryDate)
{
    TextEnv utc;
    TextEnv plusOne;
    plusOne.UtcOffsetSeconds = 3600;
    TextEnv minusFive;
    minusFive.UtcOffsetSeconds = -5 * 3600;
    // Tick 0 shifted five hours west would fall before 1601, where no file time exists. It must
    // give the question marks and not wrap to a date far in the future.
    const struct
    {
        FileTime t;
        const TextEnv* env;
        const char* text;
    } cases[] = {
        {Ticks(2021, 3, 7, 14, 5, 9), &utc, "2021/3/7 14:05:09"},
        {Ticks(2021, 3, 7, 13, 5, 9), &plusOne, "2021/3/7 14:05:09"},
        {Ticks(2021, 7, 7, 13, 5, 9), &plusOne, "2021/7/7 14:05:09"}, // summer, same offset
        {Ticks(2019, 12, 25, 9, 0, 0), &utc, "2019/12/25 9:00:00"},
        {Ticks(2020, 1, 1, 0, 0, 0), &utc, "2020/1/1 0:00:00"},
        {Ticks(2020, 1, 1, 3, 0, 0), &minusFive, "2019/12/31 22:00:00"},
        {Ticks(2024, 2, 29, 23, 59, 59), &utc, "2024/2/29 23:59:59"},
        {Ticks(1601, 1, 1, 0, 0, 0), &utc, "1601/1/1 0:00:00"},
        {Ticks(1601, 1, 1, 0, 0, 0), &minusFive, "?/?/? ?:??:??"}, // before 1601 once shifted
        {~FileTime(0), &utc, "?/?/? ?:??:??"},                     // corrupt value
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileTimeText(c.t, *c.env), QLatin1String(c.text)) << c.text;
}

// The digit-by-digit texts against the calendar of QDateTime, over four centuries of times.
TEST(FileTimeText, AgreesWithCalendarOnRandomTimes)
{
    std::mt19937_64 rng(1601);
    // The last offset is nine and a half hours, so minutes have to shift as well as hours.
    for (int offset : {0, 3600, -5 * 3600, 9 * 3600 + 1800})
    {
        TextEnv env;
        env.UtcOffsetSeconds = offset;
        for (int i = 0; i < 20000; ++i)
        {
            const qint64 unix = qint64(rng() % 12600000000ULL) - 3600000000LL; // 1855 to 2369
            // The random part below one second must be cut off, not rounded up into the next
            // second.
            const FileTime t = FileTime(unix + 11644473600LL) * 10000000ULL + rng() % 10000000;
            // Adding the offset to the seconds and reading the sum as UTC gives the local clock
            // time without asking the time zone of the machine.
            const QDateTime local = QDateTime::fromSecsSinceEpoch(unix + offset, Qt::UTC);
            const QString expected = local.toString(QStringLiteral("yyyy/M/d H:mm:ss"));
            ASSERT_EQ(FileTimeText(t, env), expected) << unix << " " << offset;
            // The appending form must keep the text already in the string, here the "x".
            QString appended = QStringLiteral("x");
            AppendFileTimeText(appended, t, env);
            ASSERT_EQ(appended, QLatin1Char('x') + expected);
        }
    }
}

// The records' time text: Qt's own ISO 8601 form of the same second over the whole range it
// covers (1601 to 9999), and nothing for an unknown time or one past the year 9999.
TEST(IsoTimeText, AgreesWithQtIsoDateAndEndsAtTheYear9999)
{
    // The writer returns the number of characters written, and the string takes just that many, so
    // no closing null is needed. A length of 0 gives the empty text expected for times out of
    // range.
    const auto iso = [](FileTime t)
    {
        char text[kMaxIsoTimeText];
        return std::string(text, WriteIsoTimeText(text, t));
    };
    std::mt19937_64 rng(8601);
    constexpr qint64 kFirst = -11644473600LL;     // 1601-01-01
    constexpr qint64 kAfterLast = 253402300800LL; // 10000-01-01
    for (int i = 0; i < 20000; ++i)
    {
        // Adds a distance from 1601 that is less than the whole span, so the first second can be
        // drawn but the first one of the year 10000 cannot.
        const qint64 unix = kFirst + qint64(rng() % std::uint64_t(kAfterLast - kFirst));
        const FileTime t = FileTime(unix - kFirst) * 10000000ULL + rng() % 10000000;
        const QString expected = QDateTime::fromSecsSinceEpoch(unix, Qt::UTC).toString(Qt::ISODate);
        ASSERT_EQ(iso(t), expected.toStdString()) << unix;
    }
    EXPECT_EQ(iso(0), "1601-01-01T00:00:00Z");
    // One tick before the year 10000 still shows the last second of 9999; the next tick has no
    // text.
    EXPECT_EQ(iso(FileTime(kAfterLast - kFirst) * 10000000ULL - 1), "9999-12-31T23:59:59Z");
    EXPECT_EQ(iso(FileTime(kAfterLast - kFirst) * 10000000ULL), "");
    EXPECT_EQ(iso(~FileTime(0)), "");
}

// The system locale is read once per process, so other settings need a process of their own:
// this test binary again, running only the test below, which then just prints what it read.
TextEnv FromSystemIn(const char* locale, const char* zone)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL takes precedence over LANG and the single LC_ settings, so a value inherited from the
    // parent cannot win.
    env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
    env.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
    env.insert(QStringLiteral("TZ"), QString::fromLatin1(zone));
    // Sends the child into the reporting branch of the test. Without it the child would run the
    // whole test and start children of its own.
    env.insert(QStringLiteral("ORNIVO_TEXTENV_REPORT"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // The link is resolved in this process to the path of the test binary, and the filter keeps
    // the child to the one test.
    child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                {QStringLiteral("--gtest_filter=TextEnv.FromSystemReadsLocaleAndZone")});
    EXPECT_TRUE(child.waitForFinished(30000));
    const QByteArray out = child.readAllStandardOutput();
    TextEnv read;
    // Neither value occurs in a row of the caller, so a missing report cannot pass for a good one.
    read.DecimalSeparator = QChar(u'?');
    read.UtcOffsetSeconds = -1;
    // The test framework prints lines of its own around the report, so the marker has to be
    // searched for.
    const qsizetype at = out.indexOf("TEXTENV ");
    EXPECT_GE(at, 0) << out.constData();
    unsigned point = 0;
    int offset = 0;
    // Both numbers must be read before either is used; half a report counts as none.
    if (at >= 0 && std::sscanf(out.constData() + at, "TEXTENV %u %d", &point, &offset) == 2)
    {
        read.DecimalSeparator = QChar(char16_t(point));
        read.UtcOffsetSeconds = offset;
    }
    return read;
}

// Runs in two roles: as the child it prints what it read and ends, and as the parent it checks its
// own settings and then those of three children.
TEST(TextEnv, FromSystemReadsLocaleAndZone)
{
    if (qEnvironmentVariableIsSet("ORNIVO_TEXTENV_REPORT"))
    {
        const TextEnv env = TextEnv::FromSystem();
        // The separator goes out as its code number, so the text stays plain ASCII whatever the
        // locale is.
        std::printf("TEXTENV %u %d\n", unsigned(env.DecimalSeparator.unicode()),
                    env.UtcOffsetSeconds);
        // Leaves before the checks below, which hold only for the default settings and would fail
        // in the child.
        return;
    }
    // Tests run with C.UTF-8 and TZ=UTC.
    const TextEnv env = TextEnv::FromSystem();
    EXPECT_EQ(env.DecimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(env.UtcOffsetSeconds, 0);

    // Settings whose values differ from the defaults: decimal commas, offsets east and west.
    // The zones are fixed-offset rules, so no zone database and no daylight saving matter.
    struct Row
    {
        const char* locale;
        const char* zone;
        char16_t point;
        int offset;
    };
    // In TZ rules the sign is the reverse of the usual one: "-5:30" means 5.5 hours east, or
    // +19800 seconds, and "3" means three hours west, or -10800. The en_US row keeps the point, so
    // a reader that always answered with a comma would fail.
    for (const Row& r :
         {Row{"de_DE.UTF-8", "<+0530>-5:30", u',', 19800},
          Row{"pt_BR.UTF-8", "<-03>3", u',', -10800}, Row{"en_US.UTF-8", "<+01>-1", u'.', 3600}})
    {
        SCOPED_TRACE(r.locale);
        const TextEnv read = FromSystemIn(r.locale, r.zone);
        EXPECT_EQ(read.DecimalSeparator, QChar(r.point));
        EXPECT_EQ(read.UtcOffsetSeconds, r.offset);
    }
}

} // namespace
} // namespace ornivo
