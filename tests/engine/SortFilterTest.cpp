// Size and date bounds (their texts and what they keep), the numeric name order against ICU's
// own, and folders by size against the plain name order run backwards on trees built so the two
// must agree.
#include "engine/EntryFilter.h"
#include "engine/SortOrder.h"
#include "platform/Collation.h"
#include "tests/support/TreeFixture.h"

#include <QRandomGenerator>
#include <algorithm>
#include <unicode/ucol.h>

namespace ornivo::test
{
namespace
{

using platform::FileTime;

// A size is plain digits with an optional unit. The unit ignores case, may follow one space and
// counts in powers of 1024, so "10k" and "10KB" are both 10 * 1024 = 10240. Signs, fractions, hex
// and units past T are refused.
TEST(SizeText, SuffixesBoundsAndBadValues)
{
    struct Case
    {
        const char* text;
        bool ok;
        std::uint64_t bytes;
    };
    // The T rows sit on both sides of the 64-bit limit: 16777215T is (2^24 - 1) * 2^40 and still
    // fits, while 16777216T is exactly 2^64 and must fail instead of wrapping to 0.
    const Case cases[] = {
        {"0", true, 0},
        {"1500", true, 1500},
        {"7b", true, 7},
        {"10K", true, 10240},
        {"10k", true, 10240},
        {"10KB", true, 10240},
        {"3KiB", true, 3072},
        {"3 MiB", true, 3ull << 20},
        {"2M", true, 2ull << 20},
        {"2g", true, 2ull << 30},
        {"5GiB", true, 5ull << 30},
        {"1T", true, 1ull << 40},
        {"1tib", true, 1ull << 40},
        {"16777215T", true, 16777215ull << 40},
        {"18446744073709551615", true, ~0ull},
        {"16777216T", false, 0}, // 2^64 bytes
        {"18446744073709551616", false, 0},
        {"", false, 0},
        {"K", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {"1.5M", false, 0},
        {"10X", false, 0},
        {"10 K B", false, 0},
        {"1P", false, 0},
        {"0x10", false, 0},
    };
    for (const Case& c : cases)
    {
        // Preset to a value that no row expects, so the "0" row cannot pass when the parser leaves
        // the output untouched.
        std::uint64_t bytes = 12345;
        QString error;
        EXPECT_EQ(ParseSizeText(QString::fromLatin1(c.text), &bytes, &error), c.ok) << c.text;
        // The number is checked only on success. A refusal must instead give an error text that is
        // not empty and stays on one line.
        if (c.ok)
            EXPECT_EQ(bytes, c.bytes) << c.text;
        else
            EXPECT_TRUE(!error.isEmpty() && !error.contains(QLatin1Char('\n'))) << c.text;
    }
}

// Durations count back from the given moment, while dates are read as local time. A bare "m" is
// refused although "min" is accepted, and a date takes either no time or at least hours and
// minutes.
TEST(WhenText, DurationsDatesAndBadValues)
{
    // File times count steps of 100 nanoseconds, so one second is 10,000,000 of them.
    constexpr FileTime kSecond = 10000000;
    // The present is passed in rather than read from the clock, so the expected durations can be
    // worked out exactly.
    const FileTime now = FileTimeUtc(2024, 6, 15, 12, 0, 0);
    // QDateTime without a time zone means local time, which is how the parser must read dates. The
    // constant is the number of seconds from 1601-01-01, where file times start, to the Unix
    // epoch.
    const auto local = [](int y, int mo, int d, int h, int mi, int s)
    {
        const qint64 unix = QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toSecsSinceEpoch();
        return FileTime(unix + 11644473600LL) * kSecond;
    };
    struct Case
    {
        const char* text;
        bool ok;
        FileTime when;
    };
    // The row with twelve nines is about 6e17 seconds, or 6e24 ticks, far beyond 64 bits. It must
    // stop at 0; a wrapped product would give an arbitrary bound.
    const Case cases[] = {
        {"45s", true, now - 45 * kSecond},
        {"30min", true, now - 1800 * kSecond},
        {"30 minutes", true, now - 1800 * kSecond},
        {"12h", true, now - 12 * 3600 * kSecond},
        {"1hour", true, now - 3600 * kSecond},
        {"7d", true, now - 7 * 86400 * kSecond},
        {"7days", true, now - 7 * 86400 * kSecond},
        {"2w", true, now - 14 * 86400 * kSecond},
        {"0d", true, now},
        {"999999999999w", true, 0}, // before the first file time: every file is newer
        {"2024-03-01", true, local(2024, 3, 1, 0, 0, 0)},
        {"2024-03-01 14:30", true, local(2024, 3, 1, 14, 30, 0)},
        {"2024-03-01T14:30:15", true, local(2024, 3, 1, 14, 30, 15)},
        {"3m", false, 0},
        {"7", false, 0},
        {"d", false, 0},
        {"-1d", false, 0},
        {"1.5h", false, 0},
        {"", false, 0},
        {"2024-13-01", false, 0},
        {"2024-02-30", false, 0},
        {"2024-03-01 25:00", false, 0},
        {"2024-03-01 14", false, 0},
        {"2024-03-01X14:30", false, 0},
        {"2024-03-01 14:30 UTC", false, 0},
        {"yesterday", false, 0},
    };
    for (const Case& c : cases)
    {
        // Starts at 1 because one row expects 0, which then has to be written by the parser.
        FileTime when = 1;
        QString error;
        EXPECT_EQ(ParseWhenText(QString::fromLatin1(c.text), now, &when, &error), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(when, c.when) << c.text;
        else
            EXPECT_TRUE(!error.isEmpty() && !error.contains(QLatin1Char('\n'))) << c.text;
    }
}

// Both size bounds are inclusive. For times, Newer is inclusive and Older is exclusive, so 100 to
// 200 keeps 100 and 199 but drops 200. An unknown value is left out only when its own kind is
// bounded.
TEST(EntryFilter, BoundsAreInclusiveBelowAndUnknownsAreLeftOut)
{
    EntryFilter sizes;
    sizes.MinSize = 10;
    sizes.MaxSize = 20;
    EntryFilter times;
    times.Newer = 100;
    times.Older = 200;
    struct Case
    {
        // A reference to one of the two filters above, which outlive the table.
        const EntryFilter& filter;
        std::uint64_t size;
        FileTime time;
        bool wanted;
    };
    const Case cases[] = {
        {sizes, 9, 0, false},
        {sizes, 10, 0, true},
        {sizes, 20, 0, true},
        {sizes, 21, 0, false},
        {sizes, platform::kUnknownSize, 0, false},
        {sizes, 15, platform::kUnknownTime, true}, // times are not bounded
        {times, 0, 99, false},
        {times, 0, 100, true},
        {times, 0, 199, true},
        {times, 0, 200, false},
        {times, 0, platform::kUnknownTime, false},
        {times, platform::kUnknownSize, 150, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.filter.Wants(c.size, c.time), c.wanted) << c.size << " " << c.time;
    // A filter with no bound set must report itself as inactive.
    EXPECT_FALSE(EntryFilter().Active());
}

// Random names of letters and digit runs (leading zeros, case mixed) in the order of the
// collator with numbers on, and in the order of ICU's own collator set up the same way: equal
// for short lists (compared) and long ones (keyed).
TEST(NaturalOrder, MatchesIcuNumericCollation)
{
    // The fixed seed gives the same names in each run, so a failure can be repeated.
    QRandomGenerator random(20240615);
    const QString letters = QStringLiteral("abAB_ é.");
    for (const int count : {40, 600})
    {
        std::vector<QString> names;
        for (int i = 0; i < count; ++i)
        {
            QString name;
            // One to four parts, as the upper bound of bounded() is exclusive.
            for (int part = int(random.bounded(1, 5)); part > 0; --part)
            {
                // Half of the numbers stay below 12, so that equal values and near ties turn up
                // often; the others have up to five digits.
                if (random.bounded(2))
                    name += QString::number(random.bounded(random.bounded(2) ? 12 : 100000));
                else
                    name += letters[int(random.bounded(int(letters.size())))];
                // The extra zero becomes a leading zero when a number follows a letter: "a", then
                // "0", then "7" gives "a07", which has to tie with "a7" in value.
                if (random.bounded(4) == 0)
                    name += QLatin1Char('0');
            }
            names.push_back(name);
        }
        platform::SortCollator collator(QStringLiteral("en_US"));
        collator.SetNumeric(true);
        // The result holds indices: got[i] is the position in names of the entry that comes i-th.
        const std::vector<std::uint32_t> got = collator.SortedOrder(names);

        UErrorCode status = U_ZERO_ERROR;
        UCollator* icu = ucol_open("en_US", &status);
        ASSERT_TRUE(U_SUCCESS(status));
        // Secondary strength tells accents apart but not case, so "a" and "A" are equal here and
        // are left to the tie rule in the comparison below.
        ucol_setStrength(icu, UCOL_SECONDARY);
        // With non-ignorable handling, spaces, dots and underscores count as characters of their
        // own instead of being passed over.
        ucol_setAttribute(icu, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        ucol_setAttribute(icu, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        // ICU calls do nothing once the status holds an error, so this one check covers both
        // attributes.
        ASSERT_TRUE(U_SUCCESS(status));
        std::vector<std::uint32_t> want(names.size());
        for (std::uint32_t i = 0; i < want.size(); ++i)
            want[i] = i;
        std::sort(want.begin(), want.end(),
                  [&](std::uint32_t a, std::uint32_t b)
                  {
                      const QString& x = names[a];
                      const QString& y = names[b];
                      const UCollationResult r = ucol_strcoll(
                          icu, reinterpret_cast<const UChar*>(x.utf16()), int32_t(x.size()),
                          reinterpret_cast<const UChar*>(y.utf16()), int32_t(y.size()));
                      if (r != UCOL_EQUAL)
                          return r == UCOL_LESS;
                      // Names that ICU finds equal go by their UTF-16 code units, which puts "A"
                      // before "a". Identical names go by index, because std::sort does not keep
                      // the order of equal elements.
                      const int c = x.compare(y, Qt::CaseSensitive);
                      return c != 0 ? c < 0 : a < b;
                  });
        ucol_close(icu);
        std::vector<QString> gotNames, wantNames;
        // Names are compared instead of indices, since identical names may stand in either order
        // without a visible difference.
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            gotNames.push_back(names[got[i]]);
            wantNames.push_back(names[want[i]]);
        }
        EXPECT_EQ(gotNames, wantNames) << count << " names";
        // Numbers by value, not by digits.
        collator.SetNumeric(true);
        const std::vector<QString> pair = {QStringLiteral("file10"), QStringLiteral("file2")};
        EXPECT_EQ(collator.SortedOrder(pair), (std::vector<std::uint32_t>{1, 0}));
        // With numbers off the digits compare one by one, and '1' comes before '2', so "file10"
        // leads.
        collator.SetNumeric(false);
        EXPECT_EQ(collator.SortedOrder(pair), (std::vector<std::uint32_t>{0, 1}));
    }
}

// A random tree whose folder totals and file sizes grow with the names at every level (all
// distinct): largest first is then exactly the name order backwards, which the walk lays out
// in its plain way, and smallest first exactly the name order. The order by size reorders
// finished lines instead; the listings must not differ by a byte, however the repairs of
// skipped and last folders fall.
struct Node
{
    std::vector<std::pair<std::uint64_t, bool>> Files; // size, wanted type
    std::vector<Node> Subs;
    // Sum of the files in this folder and in all folders below it, wanted or not.
    std::uint64_t Total = 0;
};

// Fills the tree depth first and returns its total. The running size is shared by the whole tree
// and grows by at least 1 for each file, so no two files have the same size.
std::uint64_t Fill(Node& n, QRandomGenerator& random, int depth, std::uint64_t& next)
{
    // Up to three subfolders each, and none from depth 3 on, which ends the recursion.
    const int subs = depth < 3 ? int(random.bounded(0, 4)) : 0;
    for (int i = int(random.bounded(0, 4)); i > 0; --i)
        n.Files.push_back({next += random.bounded(1, 1000), random.bounded(3) != 0});
    n.Total = 0;
    for (const auto& f : n.Files)
        n.Total += f.first;
    n.Subs.resize(std::size_t(subs));
    for (Node& s : n.Subs)
        n.Total += Fill(s, random, depth + 1, next);
    return n.Total;
}

// No two siblings of equal totals (empty folders): a tie goes by name either way round.
bool TotalsDistinct(const Node& n)
{
    // Checks this level after the levels below it. Only siblings matter, as folders with different
    // parents are never ordered against each other.
    std::vector<std::uint64_t> totals;
    for (const Node& s : n.Subs)
    {
        if (!TotalsDistinct(s))
            return false;
        totals.push_back(s.Total);
    }
    std::sort(totals.begin(), totals.end());
    // After sorting, equal totals are neighbours, so finding no equal pair means that all are
    // distinct.
    return std::adjacent_find(totals.begin(), totals.end()) == totals.end();
}

// Writes the tree to disk with names numbered by rising size. Subfolders with totals 900 and 40
// become "f01" and "f00", so name order and size order agree at each level.
void Make(Tree& t, const Node& n, const QString& rel)
{
    t.Folder(rel);
    std::vector<std::pair<std::uint64_t, bool>> files = n.Files;
    // Pairs sort by size first, and sizes are distinct, so the wanted flag never decides.
    std::sort(files.begin(), files.end());
    for (std::size_t i = 0; i < files.size(); ++i)
        t.File(rel
                   + QStringLiteral("/n%1.%2")
                         .arg(i, 2, 10, QLatin1Char('0'))
                         .arg(files[i].second ? "doc" : "tmp"),
               qint64(files[i].first));
    // Pointers are sorted, which leaves the const node alone and copies no subtrees.
    std::vector<const Node*> subs;
    for (const Node& s : n.Subs)
        subs.push_back(&s);
    std::sort(subs.begin(), subs.end(),
              [](const Node* a, const Node* b) { return a->Total < b->Total; });
    for (std::size_t i = 0; i < subs.size(); ++i)
        Make(t, *subs[i], rel + QStringLiteral("/f%1").arg(i, 2, 10, QLatin1Char('0')));
}

// Lists the tree once and returns the listing as one string. The options come by value because
// their preparation changes them, and the caller uses the same set for several walks.
std::string WalkWith(const QString& root, TBuildOptions options, const ListOrder& order, bool naive,
                     bool readAhead)
{
    TResultLines lines;
    // A build's three header lines come first: the skipped-folder repair stops above them.
    for (const char* header : {"header", "types", ""})
        lines.Append(QString::fromLatin1(header));
    TestFileSystem fs;
    RecordingHost host;
    TFolderWalker walker(lines, fs);
    walker.NaiveHeadingInsert = naive;
    walker.UseReadAhead = readAhead;
    walker.Hooks.Order = order;
    PrepareBuildOptions(options);
    walker.RootFolder = root;
    TextEnv env;
    walker.WalkFolder(root, true, options, env, host);
    return lines.ToStringList().join(QLatin1Char('\n')).toStdString();
}

TEST(SizeOrder, ReorderedLinesMatchThePlainLayoutOfTheSameOrder)
{
    QRandomGenerator random(7);
    int trees = 0;
    // Stops after the first tree with a failure, so one fault does not fill the log with 30 trees.
    while (trees < 30 && !HasFailure())
    {
        Node root;
        std::uint64_t next = 0;
        Fill(root, random, 0, next);
        // An unsuitable tree is not counted. The generator has moved on, so the next round draws a
        // different one.
        if (root.Subs.size() < 2 || !TotalsDistinct(root))
            continue;
        ++trees;
        Tree t;
        Make(t, root, QStringLiteral("r"));
        const QString path = t.Path(QStringLiteral("r"));
        // Bits 8, 4 and 2 switch one option each, and single values add the special cases. Variant
        // 5 thus shows sizes along with folder info, and variant 6 lists documents with sizes but
        // without read-ahead.
        for (int variant = 0; variant < 16; ++variant)
        {
            TBuildOptions o;
            o.IncludeSubfolders = true;
            o.SkipEmptyFolders = variant & 8;
            o.DocumentFiles = variant & 2; // ".tmp" files unwanted: folders without file lines
            o.ShowSize = variant & 4;
            o.FolderInfo = variant == 5;
            const bool naive = variant == 3;
            const bool readAhead = variant != 6;
            // Size order without Reverse is largest first, so its partner is the name order with
            // Reverse set.
            ListOrder size{ListOrder::kSize, false, false};
            ListOrder nameBack{ListOrder::kName, true, false};
            EXPECT_EQ(WalkWith(path, o, size, naive, readAhead),
                      WalkWith(path, o, nameBack, naive, readAhead))
                << "tree " << trees << " variant " << variant;
            // Reversed, the size order runs smallest first and must equal the default order, which
            // is plainly by name.
            size.Reverse = true;
            EXPECT_EQ(WalkWith(path, o, size, naive, readAhead),
                      WalkWith(path, o, ListOrder{}, naive, readAhead))
                << "tree " << trees << " variant " << variant << " reversed";
        }
    }
}

} // namespace
} // namespace ornivo::test
