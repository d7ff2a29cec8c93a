#pragma once
// The order of a folder's entries besides the name order: by size, date or extension, either
// way round, names compared with their numbers by value.
#include "platform/FileSystem.h"

#include <QStringView>
#include <cstdint>
#include <vector>

namespace ornivo
{

namespace platform
{
class SortCollator;
}

// Size and date put the largest and the newest first; name and extension go from A to Z.
// Ties go to the name order. Reverse turns the whole order round, ties included.
struct ListOrder
{
    enum Key : std::uint8_t
    {
        kName,
        kSize,
        kDate,
        kExtension
    };
    Key By = kName;
    bool Reverse = false;
    // Numbers in names compared by value ("file2" before "file10"), by the collator's own rule.
    bool Natural = false;

    // The name order with nothing turned round: the listing as it always was.
    bool IsNameOrder() const { return By == kName && !Reverse; }
    // Folders by their totals: known only once a folder's whole subtree is read, so sibling
    // folders' finished lines are reordered (the walk itself stays in name order).
    bool ByTotals() const { return By == kSize; }
};

// One entry's facts as an order weighs them. Text is what the name order compares (the line
// text or the path); Name is the entry's own name.
struct OrderFacts
{
    QStringView Text;
    QStringView Name;
    std::uint64_t Size;      // platform::kUnknownSize sorts below every known size
    platform::FileTime Time; // platform::kUnknownTime sorts below every known time
};

// The positions of `facts` in `order`, into `out` (its memory kept).
void SortByFacts(const ListOrder& order, const std::vector<OrderFacts>& facts,
                 platform::SortCollator& collator, std::vector<std::uint32_t>& out);

// The part of a name after its last dot, not counting a leading dot (".profile" has none).
QStringView ExtensionOf(QStringView name);

// The order of sibling folders by their totals, as SortByFacts orders sizes, given their
// totals in name order; ties keep the name order.
std::vector<std::uint32_t> OrderByTotals(const ListOrder& order,
                                         const std::vector<std::uint64_t>& totals);

} // namespace ornivo
