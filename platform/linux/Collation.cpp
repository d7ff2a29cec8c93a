#include "platform/Collation.h"

#include <QLocale>
#include <algorithm>
#include <cstring>
#include <unicode/ucol.h>

namespace ornivo::platform
{

namespace
{

bool IsLightMark(char16_t c)
{
    return c == u'-' || c == u'\'' || c == 0x2010 || c == 0x2011 || c == 0x2019;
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
}

SortCollator::~SortCollator() = default;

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
    const std::size_t skip = m_skipShared ? SharedFolderPrefix(texts) : 0;
    for (QStringView text : texts)
        m_offsets.push_back(AppendKey(text, m_arena, skip));
    const char* base = m_arena.data();
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b)
              {
                  const int c = std::strcmp(base + m_offsets[a], base + m_offsets[b]);
                  if (c != 0)
                      return c < 0;
                  return QtPrivate::compareStrings(texts[a], texts[b], Qt::CaseSensitive) < 0;
              });
    return order;
}

void SortCollator::Sort(std::vector<QString>& texts)
{
    const std::vector<std::uint32_t> order = SortedOrder(texts);
    std::vector<QString> sorted;
    sorted.reserve(texts.size());
    for (std::uint32_t i : order)
        sorted.push_back(std::move(texts[i]));
    texts.swap(sorted);
}

int SortCollator::Compare(const QString& a, const QString& b)
{
    std::string keys;
    const std::size_t ka = AppendKey(a, keys);
    const std::size_t kb = AppendKey(b, keys);
    const int c = std::strcmp(keys.data() + ka, keys.data() + kb);
    if (c != 0)
        return c;
    return QString::compare(a, b, Qt::CaseSensitive);
}

} // namespace ornivo::platform
