// TResultLines against a plain list: random edits, heading slots filled or dropped.
#include "engine/ResultLines.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <random>

namespace ornivo
{
namespace
{

// Slots are closed last opened first. With h1, a, b stored, filling the inner slot at index 2
// gives h1, a, inner, b; the outer one then goes in at index 1 and pushes the rest down.
TEST(ResultLines, SlotBecomesLineAtRememberedIndex)
{
    TResultLines lines;
    lines.Append("h1");
    const int outer = lines.OpenSlot();
    lines.Append("a");
    const int inner = lines.OpenSlot();
    lines.Append("b");
    // An open slot is not counted and shifts nothing, so b is still at index 2 with two slots
    // pending.
    EXPECT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines.At(2), "b");
    lines.FillSlot("inner");
    lines.Replace(1, "A");
    lines.FillSlot("outer");
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 2);
    EXPECT_EQ(lines.ToStringList(), QStringList({"h1", "outer", "A", "inner", "b"}));
}

// The naive model: remembered indexes and real inserts. Tiny blocks make lines start new
// blocks and outgrow them; texts of every length up to a few blocks, empty ones included.
class ResultLinesRandom : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(ResultLinesRandom, RandomEditsMatchPlainList)
{
    // The fixed seed and model-driven choices give every block size the same edits, so a reported
    // round and step can be replayed.
    std::mt19937 rng(12345);
    for (int round = 0; round < 200; ++round)
    {
        TResultLines fast(GetParam());
        QStringList model;
        // Used as a stack whose values never decrease from bottom to top, so filling the top slot
        // leaves the indexes below it valid.
        std::vector<int> open; // remembered indexes of open slots
        int serial = 0;
        for (int step = 0; step < 300; ++step)
        {
            QString text = QString::number(serial++);
            text += QString(int(rng() % 3 == 0 ? rng() % 40 : 0), QChar(u'a' + int(rng() % 26)));
            if (rng() % 10 == 0)
                text.clear();
            const int floor = open.empty() ? 0 : open.back();
            switch (rng() % 8)
            {
            case 0:
                fast.Append(text);
                model.append(text);
                break;
            case 1:
            {
                const QString prefix(int(rng() % 12), QChar(u'|'));
                fast.Append(prefix, text);
                model.append(prefix + text);
                break;
            }
            case 7:
                if (model.size() > 0)
                {
                    // A shorter text written over a line's own, as the repairs do.
                    const int i = int(rng() % model.size());
                    // Copied out with toString before the Replace below, because the model needs
                    // text that does not depend on the storage being overwritten.
                    const QString shorter = fast.View(i).left(fast.View(i).size() / 2).toString();
                    model[i] = shorter;
                    // The source is a view into the very line being replaced, so this exercises
                    // overlapping source and target.
                    fast.Replace(i, fast.View(i).left(shorter.size()));
                }
                break;
            case 2:
                if (open.size() < 8)
                {
                    open.push_back(fast.OpenSlot());
                    ASSERT_EQ(open.back(), model.size());
                }
                break;
            case 3:
                if (!open.empty())
                {
                    // The model inserts only now, at the index remembered when the slot was
                    // opened; lines added since then move down by one.
                    model.insert(open.back(), text);
                    fast.FillSlot(text);
                    open.pop_back();
                }
                break;
            case 4:
                // The model stays untouched, since a dropped slot must leave no line behind.
                if (!open.empty())
                {
                    fast.DropSlot();
                    open.pop_back();
                }
                break;
            case 5:
                if (model.size() > 0)
                {
                    const int i = int(rng() % model.size());
                    model[i] = text;
                    fast.Replace(i, text);
                }
                break;
            case 6:
                // Inserting below the newest open slot would shift its remembered index, so i
                // starts at floor. With floor 2 and 5 lines, i runs from 2 to 5, where 5 inserts
                // at the end.
                if (model.size() > floor)
                {
                    const int i = floor + int(rng() % (model.size() - floor + 1));
                    model.insert(i, text);
                    fast.Insert(i, text);
                }
                break;
            }
            ASSERT_EQ(fast.Count(), model.size());
            if (model.size() > 0)
            {
                const int i = int(rng() % model.size());
                ASSERT_EQ(fast.At(i), model.at(i)) << "round " << round << " step " << step;
            }
        }
        // Leftover slots are filled from the newest back, because the full comparison needs none
        // pending.
        while (!open.empty())
        {
            model.insert(open.back(), "end");
            fast.FillSlot("end");
            open.pop_back();
        }
        ASSERT_EQ(fast.ToStringList(), model);
        ASSERT_EQ(fast.Joined(QLatin1Char('\n')), model.join(QLatin1Char('\n')));
    }
}

// The longest random text is 3 digits, 39 letters and 11 bars, 53 characters: below 64 but far
// above 7 and 1.
INSTANTIATE_TEST_SUITE_P(BlockSizes, ResultLinesRandom,
                         ::testing::Values(TResultLines::kDefaultBlockUnits, std::size_t(1),
                                           std::size_t(7), std::size_t(64)));

TEST(ResultLines, ClearAndAssignForgetSlots)
{
    TResultLines lines;
    lines.Append("x");
    lines.OpenSlot();
    lines.Clear();
    EXPECT_EQ(lines.Count(), 0);
    lines.Assign({"a", "b"});
    // This slot sits at index 2, and c then lands behind it, so dropping it must keep c.
    lines.OpenSlot();
    lines.Append("c");
    lines.DropSlot(); // not at the end: removed from the middle
    EXPECT_EQ(lines.ToStringList(), QStringList({"a", "b", "c"}));
}

} // namespace
} // namespace ornivo
