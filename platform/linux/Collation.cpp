#include "platform/Collation.h"

#include "base/ThreadPool.h"

#include <QLocale>
#include <algorithm>
#include <cstring>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>

namespace ornivo::platform
{

namespace
{

constexpr std::size_t kKeptKeyBytes = std::size_t(1) << 20;

bool IsLightMark(char16_t c)
{
    return c == u'-' || c == u'\'' || c == 0x2010 || c == 0x2011 || c == 0x2019;
}

// Each character of the text as it is compared: hyphens and apostrophes left out, and the first
// `skip` characters of what remains.
template <typename Take>
void ForEachCompared(QStringView text, std::size_t skip, const Take& take)
{
    std::size_t n = 0;
    for (QChar c : text)
    {
        const char16_t u = c.unicode();
        if (IsLightMark(u) || n++ < skip)
            continue;
        take(u);
    }
}

QByteArray IcuLocaleName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return QByteArrayLiteral("root");
    return name.toLatin1();
}

// Light marks removed, how many leading characters all texts share, cut back to just after
// the last "/" of that shared part (so no contraction or context rule can span the cut).
std::size_t SharedFolderPrefix(const std::vector<QStringView>& texts)
{
    std::u16string first;
    for (QChar c : texts.front())
        if (!IsLightMark(c.unicode()))
            first.push_back(c.unicode());
    std::size_t shared = first.size();
    for (std::size_t t = 1; t < texts.size() && shared > 0; ++t)
    {
        std::size_t n = 0;
        for (QChar c : texts[t])
        {
            if (IsLightMark(c.unicode()))
                continue;
            if (n >= shared || c.unicode() != first[n])
                break;
            ++n;
        }
        shared = std::min(shared, n);
    }
    while (shared > 0 && first[shared - 1] != u'/')
        --shared;
    return shared;
}

} // namespace

struct SortCollator::Rules
{
    UCollator* collator = nullptr;
    ~Rules()
    {
        if (collator)
            ucol_close(collator);
    }
};

SortCollator::SortCollator()
    : SortCollator(QLocale::system().name())
{
}

SortCollator::SortCollator(const QString& localeName)
    : m_rules(std::make_unique<Rules>())
{
    UCollator*& collator = m_rules->collator;
    UErrorCode status = U_ZERO_ERROR;
    collator = ucol_open(IcuLocaleName(localeName).constData(), &status);
    if (U_FAILURE(status))
    {
        status = U_ZERO_ERROR;
        collator = ucol_open("root", &status);
    }
    status = U_ZERO_ERROR;
    ucol_setStrength(collator, UCOL_SECONDARY);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    status = U_ZERO_ERROR;
    m_prefixSafe = ucol_getAttribute(collator, UCOL_FRENCH_COLLATION, &status) != UCOL_ON;
    m_skipShared = m_prefixSafe;
    BuildAsciiTable();
    m_asciiTable = m_asciiUsable;
}

namespace
{

bool AllAscii(const UChar* text, int32_t length)
{
    return std::all_of(text, text + length, [](UChar c) { return c < 0x80; });
}

// Whether a set holds a code point below 0x80, or a string made only of such.
bool HasAsciiItem(const USet* set)
{
    UChar text[64];
    for (int32_t i = 0, n = uset_getItemCount(set); i < n; ++i)
    {
        UChar32 start = 0;
        UChar32 end = 0;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uset_getItem(set, i, &start, &end, text, 64, &status);
        if (U_FAILURE(status))
            return true; // a string too long to look at: assume the worst
        if (length == 0 ? start < 0x80 : AllAscii(text, length))
            return true;
    }
    return false;
}

// Collation elements of one character (0 for an ignorable one).
int ElementCount(UCollator* collator, char16_t c)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollationElements* elements = ucol_openElements(collator, &c, 1, &status);
    int count = 0;
    while (U_SUCCESS(status) && ucol_next(elements, &status) != UCOL_NULLORDER)
        ++count;
    ucol_closeElements(elements);
    return U_SUCCESS(status) ? count : -1;
}

} // namespace

// At secondary strength, a collator that gives every printable ASCII character exactly one
// collation element (no contraction or expansion made of ASCII characters, no numeric or case
// level, a primary weight and the common secondary weight) orders ASCII texts by their
// characters' primary weights, one by one, shorter first; equal ones are ties. The ranks of
// those weights, read from the collator itself, give that order without asking it per text.
// The root rules have no contraction made of ASCII characters (the tests check it on the
// whole root set, too slow to ask at every start); a locale's own rules must tailor none.
void SortCollator::BuildAsciiTable()
{
    UCollator* collator = m_rules->collator;
    UErrorCode status = U_ZERO_ERROR;
    if (ucol_getAttribute(collator, UCOL_NUMERIC_COLLATION, &status) != UCOL_OFF
        || ucol_getAttribute(collator, UCOL_CASE_LEVEL, &status) != UCOL_OFF
        || ucol_getStrength(collator) != UCOL_SECONDARY || U_FAILURE(status))
        return;
    USet* tailored = ucol_getTailoredSet(collator, &status);
    const bool plain = U_SUCCESS(status) && tailored && !HasAsciiItem(tailored);
    if (tailored)
        uset_close(tailored);
    if (!plain)
        return;
    // A key of one element: its primary weight, the level separator 01, the common secondary
    // weight 05, the terminating zero.
    std::vector<std::pair<std::string, char16_t>> keys;
    for (char16_t c = 0x20; c < 0x7F; ++c)
    {
        if (IsLightMark(c))
            continue;
        if (ElementCount(collator, c) != 1)
            return;
        std::uint8_t key[32];
        const int32_t length = ucol_getSortKey(collator, &c, 1, key, int32_t(sizeof key));
        if (length < 4 || length > int32_t(sizeof key) || key[0] == 0x01
            || std::memcmp(key + length - 3, "\x01\x05\x00", 3) != 0)
            return;
        keys.emplace_back(std::string(reinterpret_cast<const char*>(key), std::size_t(length)), c);
    }
    std::sort(keys.begin(), keys.end());
    std::uint8_t rank = 0;
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        if (i == 0 || keys[i].first != keys[i - 1].first)
            ++rank;
        m_asciiRank[keys[i].second] = rank;
    }
    m_asciiUsable = true;
}

bool SortCollator::AllInTable(const std::vector<QStringView>& texts) const
{
    for (QStringView text : texts)
        for (QChar c : text)
        {
            const char16_t u = c.unicode();
            if (u >= 0x80 || (m_asciiRank[u] == 0 && !IsLightMark(u)))
                return false;
        }
    return true;
}

// The same order as AppendKey's key, from the table: a rank per character, then a zero.
std::size_t SortCollator::AppendAsciiKey(QStringView text, std::string& arena,
                                         std::size_t skip) const
{
    const std::size_t start = arena.size();
    ForEachCompared(text, skip, [&](char16_t u) { arena.push_back(char(m_asciiRank[u])); });
    arena.push_back('\0');
    return start;
}

SortCollator::~SortCollator() = default;

void SortCollator::SetNumeric(bool on)
{
    if (on == m_numeric)
        return;
    m_numeric = on;
    UErrorCode status = U_ZERO_ERROR;
    ucol_setAttribute(m_rules->collator, UCOL_NUMERIC_COLLATION, on ? UCOL_ON : UCOL_OFF, &status);
    m_asciiUsable = false;
    BuildAsciiTable(); // refuses a numeric collator
    m_asciiTable = m_asciiUsable;
}

// Appends the zero-terminated key of the text without its hyphens and apostrophes, leaving
// out the first `skip` characters of that stripped text.
std::size_t SortCollator::AppendKey(QStringView text, std::string& arena, std::size_t skip)
{
    const char16_t* src = reinterpret_cast<const char16_t*>(text.utf16());
    int32_t length = int32_t(text.size());
    char16_t stripped[256];
    std::u16string longStripped;
    if (skip > 0 || std::any_of(src, src + length, IsLightMark))
    {
        char16_t* out = stripped;
        if (length > 256)
        {
            longStripped.resize(std::size_t(length));
            out = longStripped.data();
        }
        int32_t n = 0;
        for (int32_t i = 0; i < length; ++i)
            if (!IsLightMark(src[i]))
                out[n++] = src[i];
        src = out + skip;
        length = n - int32_t(skip);
    }
    const std::size_t start = arena.size();
    std::size_t room = std::size_t(length) * 3 + 16;
    for (;;)
    {
        arena.resize(start + room);
        const int32_t need =
            ucol_getSortKey(m_rules->collator, src, length,
                            reinterpret_cast<uint8_t*>(arena.data() + start), int32_t(room));
        if (std::size_t(need) <= room)
        {
            arena.resize(start + std::size_t(need)); // need counts the terminating zero
            return start;
        }
        room = std::size_t(need);
    }
}

namespace
{

// A long list is sorted in halves, one on a pool thread, and merged: a huge folder's sort would
// otherwise keep one core busy while the other waits for it.
template <typename Item, typename Less>
void SortItems(std::vector<Item>& items, const Less& less, std::size_t parallelAt)
{
    if (items.size() < parallelAt)
    {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    const auto middle = items.begin() + std::ptrdiff_t(items.size() / 2);
    TaskGroup other;
    if (!other.TryRun([&] { std::sort(middle, items.end(), less); }))
    {
        std::sort(items.begin(), items.end(), less); // no thread to be had
        return;
    }
    std::sort(items.begin(), middle, less);
    other.Wait();
    std::inplace_merge(items.begin(), middle, items.end(), less);
}

} // namespace

// The collator compares two texts up to their first difference, where a key takes in the whole
// text at each level: for a short list the few comparisons cost less than its keys. The order
// is the keys' own (the collator's comparison and its keys agree by contract).
void SortCollator::SortByComparing(const std::vector<QStringView>& texts, std::size_t skip,
                                   std::vector<std::uint32_t>& order)
{
    m_stripped.clear();
    m_spans.clear();
    for (QStringView text : texts)
    {
        const std::size_t begin = m_stripped.size();
        ForEachCompared(text, skip, [&](char16_t u) { m_stripped.push_back(u); });
        m_spans.push_back({std::uint32_t(begin), std::uint32_t(m_stripped.size() - begin)});
    }
    const char16_t* const base = m_stripped.data();
    UCollator* const collator = m_rules->collator;
    const auto less = [&](std::uint32_t a, std::uint32_t b)
    {
        const Span sa = m_spans[a];
        const Span sb = m_spans[b];
        const UCollationResult r = ucol_strcoll(collator, base + sa.Begin, int32_t(sa.Length),
                                                base + sb.Begin, int32_t(sb.Length));
        if (r != UCOL_EQUAL)
            return r == UCOL_LESS;
        const int c = texts[a].compare(texts[b], Qt::CaseSensitive);
        if (c != 0)
            return c < 0;
        return a < b;
    };
    std::sort(order.begin(), order.end(), less);
}

std::vector<std::uint32_t> SortCollator::SortedOrder(const std::vector<QString>& texts)
{
    std::vector<QStringView> views(texts.begin(), texts.end());
    return SortedOrder(views);
}

std::vector<std::uint32_t> SortCollator::SortedOrder(const std::vector<QStringView>& texts)
{
    std::vector<std::uint32_t> order(texts.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (texts.size() < 2)
        return order;
    m_arena.clear();
    m_offsets.clear();
    m_offsets.reserve(texts.size());
    const std::size_t skip = m_skipShared ? SharedFolderPrefix(texts) : 0;
    if (m_asciiTable && AllInTable(texts))
    {
        std::size_t room = 0; // at most a byte per character and the zero
        for (QStringView text : texts)
            room += std::size_t(text.size()) + 1;
        m_arena.reserve(room);
        for (QStringView text : texts)
            m_offsets.push_back(AppendAsciiKey(text, m_arena, skip));
    }
    else if (texts.size() <= m_compareUpTo)
    {
        SortByComparing(texts, skip, order);
        return order;
    }
    else
        for (QStringView text : texts)
            m_offsets.push_back(AppendKey(text, m_arena, skip));
    // Each key's first eight bytes ride in the sorted array as one number (zeros past the key's
    // end, as strcmp sees it): most comparisons end there without reading the keys.
    const char* base = m_arena.data();
    struct Item
    {
        std::uint64_t Head;
        std::uint32_t Index;
    };
    std::vector<Item> items(texts.size());
    for (std::uint32_t i = 0; i < items.size(); ++i)
    {
        const char* key = base + m_offsets[i];
        std::uint64_t head = 0;
        for (int k = 0, shift = 56; k < 8 && key[k] != 0; ++k, shift -= 8)
            head |= std::uint64_t(static_cast<unsigned char>(key[k])) << shift;
        items[i] = {head, i};
    }
    const auto less = [&](const Item& a, const Item& b)
    {
        if (a.Head != b.Head)
            return a.Head < b.Head;
        // Equal heads: equal keys when the key ends within them, else the rest decides.
        int c = 0;
        if ((a.Head & 0xFF) != 0)
            c = std::strcmp(base + m_offsets[a.Index] + 8, base + m_offsets[b.Index] + 8);
        if (c != 0)
            return c < 0;
        c = texts[a.Index].compare(texts[b.Index], Qt::CaseSensitive);
        if (c != 0)
            return c < 0;
        return a.Index < b.Index; // a total order: however sorted, the result is the same
    };
    SortItems(items, less, m_parallelSortAt);
    for (std::size_t i = 0; i < items.size(); ++i)
        order[i] = items[i].Index;
    // The keys of a huge folder are let go: kept for reuse, they would hold their peak for
    // the whole walk.
    if (m_arena.capacity() > kKeptKeyBytes)
    {
        m_arena = std::string();
        m_offsets = std::vector<std::size_t>();
    }
    return order;
}

} // namespace ornivo::platform
