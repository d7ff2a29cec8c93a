// The growing array under the web page's data: what is written stays as written through every
// growth, from the heap into a large block and while that block is moved to grow.
#include "platform/GrowArray.h"
#include "platform/Memory.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace
{

struct Entry // as the page keeps them: a few numbers, 24 bytes
{
    std::uint32_t Parent;
    std::uint32_t Name;
    std::uint64_t Size;
    std::uint64_t Time;
};

TEST(GrowArray, KeepsEveryValueThroughEachGrowth)
{
    ornivo::platform::GrowArray<Entry> entries;
    // Past the heap into a large block, and that block grown several times.
    const std::size_t count = 12 * ornivo::platform::LargeBlockGrain() / sizeof(Entry) + 7;
    for (std::size_t i = 0; i < count; ++i)
    {
        entries.push_back({std::uint32_t(i), std::uint32_t(~i), i * 3, i ^ 0x5555});
        // Written after being added, as the page sets a folder's size when its record comes.
        entries.back().Time = i * 7;
    }
    ASSERT_EQ(entries.size(), count);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const Entry& e = entries[i];
        wrong += e.Parent != std::uint32_t(i) || e.Name != std::uint32_t(~i) || e.Size != i * 3
                 || e.Time != i * 7;
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(GrowArray, ResizeKeepsWhatWasWrittenBefore)
{
    ornivo::platform::GrowArray<char> text;
    std::size_t written = 0;
    // Pieces of names, appended by resizing and writing into the new room.
    while (written < 5 * ornivo::platform::LargeBlockGrain())
    {
        const std::size_t piece = 1 + written % 765;
        text.resize(written + piece);
        for (std::size_t k = 0; k < piece; ++k)
            text[written + k] = char('a' + (written + k) % 23);
        written += piece;
    }
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < written; ++i)
        wrong += text[i] != char('a' + i % 23);
    EXPECT_EQ(wrong, 0u);
}

} // namespace
