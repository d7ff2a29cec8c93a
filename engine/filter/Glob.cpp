#include "engine/filter/Glob.h"

#include <algorithm>

namespace ornivo::filter
{

namespace
{

using Byte = unsigned char;

// The ASCII classes of "[[:name:]]"; other bytes belong to none. -1: no such class.
int InClass(std::string_view name, Byte c)
{
    const bool ascii = c < 0x80;
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    const bool graph = c > 0x20 && c < 0x7F;
    if (name == "alnum")
        return upper || lower || digit;
    if (name == "alpha")
        return upper || lower;
    if (name == "blank")
        return c == ' ' || c == '\t';
    if (name == "cntrl")
        return ascii && (c < 0x20 || c == 0x7F);
    if (name == "digit")
        return digit;
    if (name == "graph")
        return graph;
    if (name == "lower")
        return lower;
    if (name == "print")
        return graph || c == ' ';
    if (name == "punct")
        return graph && !upper && !lower && !digit;
    if (name == "space")
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (name == "upper")
        return upper;
    if (name == "xdigit")
        return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return -1;
}

enum class InSet
{
    Yes,
    No,
    Malformed, // unclosed, or an unknown class name: the pattern matches nothing
};

// "[...]" at p (just past the "["), for the byte t. Leaves p on the closing "]". Whether the
// class is malformed and where it ends do not depend on t.
InSet MatchClass(const Byte*& p, const Byte* pe, Byte t)
{
    if (p == pe)
        return InSet::Malformed;
    Byte pc = *p;
    const bool negated = pc == '!' || pc == '^';
    if (negated)
    {
        if (++p == pe)
            return InSet::Malformed;
        pc = *p;
    }
    Byte prev = 0;
    bool matched = false;
    // The first byte is a member even when it is "]".
    for (;;)
    {
        if (pc == '\\')
        {
            if (++p == pe)
                return InSet::Malformed;
            pc = *p;
            matched |= t == pc;
        }
        else if (pc == '-' && prev != 0 && p + 1 < pe && p[1] != ']')
        {
            pc = *++p;
            if (pc == '\\')
            {
                if (++p == pe)
                    return InSet::Malformed;
                pc = *p;
            }
            matched |= t <= pc && t >= prev;
            pc = 0; // a range ends: no range may start from its last byte
        }
        else if (pc == '[' && p + 1 < pe && p[1] == ':')
        {
            const Byte* name = p + 2;
            const Byte* end = name;
            while (end < pe && *end != ']')
                ++end;
            if (end == pe)
                return InSet::Malformed;
            if (end - name < 1 || end[-1] != ':')
            {
                // Not "[:name:]": the "[" is an ordinary member.
                matched |= t == '[';
            }
            else
            {
                const int in = InClass(
                    std::string_view(reinterpret_cast<const char*>(name), end - 1 - name), t);
                if (in < 0)
                    return InSet::Malformed;
                matched |= in == 1;
                p = end;
                pc = 0;
            }
        }
        else
        {
            matched |= t == pc;
        }
        prev = pc;
        if (++p == pe)
            return InSet::Malformed;
        pc = *p;
        if (pc == ']')
            break;
    }
    return matched != negated && t != '/' ? InSet::Yes : InSet::No;
}

} // namespace

Glob::Glob(std::string_view pattern)
{
    const Byte* const start = reinterpret_cast<const Byte*>(pattern.data());
    const Byte* const pe = start + pattern.size();
    for (const Byte* p = start; p < pe;)
    {
        switch (*p)
        {
        case '\\':
            if (p + 1 == pe)
            {
                m_valid = false; // a lone backslash at the end matches nothing
                return;
            }
            m_steps.push_back({Kind::Byte, p[1], 0});
            p += 2;
            continue;
        case '?':
            m_steps.push_back({Kind::NotSlash, 0, 0});
            ++p;
            continue;
        case '[':
        {
            ByteSet set{};
            const Byte* end = p + 1;
            for (int t = 1; t < 256; ++t)
            {
                end = p + 1;
                const InSet in = MatchClass(end, pe, Byte(t));
                if (in == InSet::Malformed)
                {
                    m_valid = false;
                    return;
                }
                if (in == InSet::Yes)
                    set[std::size_t(t) >> 6] |= std::uint64_t(1) << (t & 63);
            }
            m_steps.push_back({Kind::Set, 0, std::uint32_t(m_sets.size())});
            m_sets.push_back(set);
            p = end + 1;
            continue;
        }
        case '*':
        {
            const Byte* q = p + 1;
            while (q < pe && *q == '*')
                ++q;
            // "**" counts only right after a "/" (or at the start) and before one (or at the
            // end), as git has it; elsewhere it is one "*".
            const bool afterSlash = p == start || p[-1] == '/';
            const bool slashNext =
                q == pe || *q == '/' || (*q == '\\' && q + 1 < pe && q[1] == '/');
            if (q - p >= 2 && afterSlash && slashNext)
            {
                // "**/" may also stand for no folder at all: a fork past the run and its "/".
                if (q < pe && *q == '/')
                    m_steps.push_back({Kind::Fork, 0, 0});
                m_steps.push_back({Kind::AnyRun, 0, 0});
            }
            else
            {
                m_steps.push_back({Kind::Star, 0, 0});
            }
            p = q;
            continue;
        }
        default:
            m_steps.push_back({Kind::Byte, *p, 0});
            ++p;
            continue;
        }
    }
}

bool Glob::Matches(std::string_view text) const
{
    if (!m_valid)
        return false;
    const std::size_t n = m_steps.size();
    // on[i]: the text read so far can end just before step i. Steps only ever lead forward.
    thread_local std::vector<std::uint8_t> a;
    thread_local std::vector<std::uint8_t> b;
    a.assign(n + 3, 0);
    b.assign(n + 3, 0);
    std::uint8_t* on = a.data();
    std::uint8_t* next = b.data();
    std::size_t lo = 0;
    std::size_t hi = 0;
    // Adds the positions a star or a fork leads to without reading a byte.
    const auto close = [this, n](std::uint8_t* set, std::size_t from, std::size_t& to)
    {
        for (std::size_t i = from; i <= to && i < n; ++i)
        {
            if (!set[i])
                continue;
            const Kind what = m_steps[i].What;
            if (what == Kind::Star || what == Kind::AnyRun || what == Kind::Fork)
            {
                set[i + 1] = 1;
                to = std::max(to, i + 1);
            }
            if (what == Kind::Fork)
            {
                set[i + 3] = 1;
                to = std::max(to, i + 3);
            }
        }
    };
    on[0] = 1;
    close(on, 0, hi);
    for (const char ch : text)
    {
        const Byte c = Byte(ch);
        std::size_t nlo = n + 1;
        std::size_t nhi = 0;
        const auto reach = [&](std::size_t i)
        {
            next[i] = 1;
            nlo = std::min(nlo, i);
            nhi = std::max(nhi, i);
        };
        for (std::size_t i = lo; i <= hi && i < n; ++i)
        {
            if (!on[i])
                continue;
            const Step& s = m_steps[i];
            switch (s.What)
            {
            case Kind::Byte:
                if (c == s.Byte)
                    reach(i + 1);
                break;
            case Kind::NotSlash:
                if (c != '/')
                    reach(i + 1);
                break;
            case Kind::Set:
                if ((m_sets[s.Set][c >> 6] >> (c & 63)) & 1)
                    reach(i + 1);
                break;
            case Kind::Star:
                if (c != '/')
                    reach(i);
                break;
            case Kind::AnyRun:
                reach(i);
                break;
            case Kind::Fork:
                break;
            }
        }
        if (nlo > n)
            return false; // no position left: no later byte can bring one back
        std::fill(on + lo, on + hi + 1, std::uint8_t(0));
        close(next, nlo, nhi);
        std::swap(on, next);
        lo = nlo;
        hi = nhi;
    }
    return hi >= n && on[n];
}

bool WildMatch(std::string_view pattern, std::string_view text)
{
    return Glob(pattern).Matches(text);
}

} // namespace ornivo::filter
