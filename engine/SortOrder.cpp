// Orders other than by name: ranks from the collator, then plain number comparisons.
#include "engine/SortOrder.h"

#include "platform/Collation.h"

#include <algorithm>
#include <numeric>

namespace ornivo
{

namespace
{

// Unknown sizes and times count as less than any known one.
std::uint64_t Weight(std::uint64_t value, std::uint64_t unknown)
{
    // Adding one keeps a known 0 apart from an unknown value: they weigh 1 and 0.
    return value == unknown ? 0 : value + 1;
}

// Rank per position: equal ranks for texts the order does not tell apart (letter case aside).
std::vector<std::uint32_t> Ranks(const std::vector<QStringView>& texts,
                                 platform::SortCollator& collator, bool caseBlindTies)
{
    const std::vector<std::uint32_t> sorted = collator.SortedOrder(texts);
    std::vector<std::uint32_t> rank(texts.size());
    std::uint32_t r = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i)
    {
        // Without caseBlindTies each text after the first gets a new rank, so no two share one.
        // With it, neighbours equal but for case share: doc, TXT, txt in collator order rank 0, 1,
        // 1.
        if (i > 0
            && !(caseBlindTies
                 && texts[sorted[i]].compare(texts[sorted[i - 1]], Qt::CaseInsensitive) == 0))
            ++r;
        rank[sorted[i]] = r;
    }
    return rank;
}

} // namespace

QStringView ExtensionOf(QStringView name)
{
    // A dot at position 0 does not count, so ".profile" has no extension; "a.txt" gives "txt"
    // without the dot. The result is a view into the caller's text.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QStringView() : name.mid(dot + 1);
}

// Fills out with positions into facts, in listing order. Name ranks are computed for every order
// because they settle ties; being distinct, they leave no two entries equal, so the unstable
// std::sort has one definite result.
void SortByFacts(const ListOrder& order, const std::vector<OrderFacts>& facts,
                 platform::SortCollator& collator, std::vector<std::uint32_t>& out)
{
    std::vector<QStringView> texts;
    texts.reserve(facts.size());
    for (const OrderFacts& f : facts)
        texts.push_back(f.Text);
    const std::vector<std::uint32_t> byName = Ranks(texts, collator, false);
    out.resize(facts.size());
    std::iota(out.begin(), out.end(), 0u);
    switch (order.By)
    {
    case ListOrder::kName:
        std::sort(out.begin(), out.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return byName[a] < byName[b]; });
        break;
    case ListOrder::kSize:
    case ListOrder::kDate:
    {
        const bool size = order.By == ListOrder::kSize;
        std::vector<std::uint64_t> weight(facts.size());
        for (std::size_t i = 0; i < facts.size(); ++i)
            weight[i] = size ? Weight(facts[i].Size, platform::kUnknownSize)
                             : Weight(facts[i].Time, platform::kUnknownTime);
        std::sort(out.begin(), out.end(),
                  [&](std::uint32_t a, std::uint32_t b)
                  {
                      // Largest or newest first, which puts unknown values, with weight 0, at the
                      // end.
                      if (weight[a] != weight[b])
                          return weight[a] > weight[b];
                      return byName[a] < byName[b];
                  });
        break;
    }
    case ListOrder::kExtension:
    {
        std::vector<QStringView> extensions;
        extensions.reserve(facts.size());
        for (const OrderFacts& f : facts)
            extensions.push_back(ExtensionOf(f.Name));
        // Case-blind ranks let neighbouring "TXT" and "txt" form one group, ordered by name inside
        // it.
        const std::vector<std::uint32_t> byExtension = Ranks(extensions, collator, true);
        std::sort(out.begin(), out.end(),
                  [&](std::uint32_t a, std::uint32_t b)
                  {
                      if (byExtension[a] != byExtension[b])
                          return byExtension[a] < byExtension[b];
                      return byName[a] < byName[b];
                  });
        break;
    }
    }
    // Reversal flips the whole order, ties included: names within equal sizes then run backwards
    // and unknown values come first.
    if (order.Reverse)
        std::reverse(out.begin(), out.end());
}

std::vector<std::uint32_t> OrderByTotals(const ListOrder& order,
                                         const std::vector<std::uint64_t>& totals)
{
    std::vector<std::uint32_t> out(totals.size());
    std::iota(out.begin(), out.end(), 0u);
    // Equal totals keep their incoming order, which is why the sort must be stable: totals 10, 30,
    // 10 give 1, 0, 2, and reversed 2, 0, 1.
    std::stable_sort(out.begin(), out.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return totals[a] > totals[b]; });
    if (order.Reverse)
        std::reverse(out.begin(), out.end());
    return out;
}

} // namespace ornivo
