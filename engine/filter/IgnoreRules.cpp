#include "engine/filter/IgnoreRules.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ornivo::cli
{

namespace
{

using Byte = unsigned char;

enum class Wild
{
    Match,
    NoMatch,
    // The text ran out: no later start of a "*" can match either.
    AbortAll,
    // A single "*" met a "/": only an enclosing "**" may still try further on.
    AbortToStarStar,
    // Too many steps without a memo: start again with one.
    OverBudget,
};

constexpr std::size_t kMaxMemo = std::size_t(1) << 26;

// The first "/" in [t, te), or null.
const Byte* FindSlash(const Byte* t, const Byte* te)
{
    return t < te ? static_cast<const Byte*>(std::memchr(t, '/', std::size_t(te - t))) : nullptr;
}

bool IsGlobSpecial(Byte c)
{
    return c == '*' || c == '?' || c == '[' || c == '\\';
}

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

// "[...]" at p (just past the "["), against the text byte t. Leaves p on the closing "]".
Wild MatchClass(const Byte*& p, const Byte* pe, Byte t)
{
    if (p == pe)
        return Wild::AbortAll;
    Byte pc = *p;
    const bool negated = pc == '!' || pc == '^';
    if (negated)
    {
        if (++p == pe)
            return Wild::AbortAll;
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
                return Wild::AbortAll;
            pc = *p;
            matched |= t == pc;
        }
        else if (pc == '-' && prev != 0 && p + 1 < pe && p[1] != ']')
        {
            pc = *++p;
            if (pc == '\\')
            {
                if (++p == pe)
                    return Wild::AbortAll;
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
                return Wild::AbortAll;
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
                    return Wild::AbortAll;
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
            return Wild::AbortAll;
        pc = *p;
        if (pc == ']')
            break;
    }
    if (matched == negated || t == '/')
        return Wild::NoMatch;
    return Wild::Match;
}

// The match of one pattern against one text. Stars try every split, which a pattern of many
// "**/" makes exponential; past a budget of steps the match runs again remembering the outcome
// of each (pattern, text) position, so no position is worked out twice.
struct Matcher
{
    const Byte* start; // the whole pattern, for telling "**" at its start
    const Byte* pe;
    const Byte* text;
    const Byte* te;
    std::vector<std::uint8_t> memo; // 0: unknown, else 1 + Wild
    long budget = 4096;

    Wild From(const Byte* p, const Byte* t)
    {
        if (memo.empty())
        {
            if (--budget < 0)
                return Wild::OverBudget;
            return Step(p, t);
        }
        std::uint8_t& known =
            memo[std::size_t(p - start) * std::size_t(te - text + 1) + std::size_t(t - text)];
        if (known == 0)
            known = std::uint8_t(1 + int(Step(p, t)));
        return Wild(known - 1);
    }

    Wild Step(const Byte* p, const Byte* t);
};

Wild Matcher::Step(const Byte* p, const Byte* t)
{
    for (; p < pe; ++p, ++t)
    {
        Byte pc = *p;
        if (t == te && pc != '*')
            return Wild::AbortAll;
        const Byte tc = t < te ? *t : 0;
        switch (pc)
        {
        case '\\':
            if (++p == pe)
                return Wild::NoMatch; // a lone backslash at the end matches nothing
            pc = *p;
            [[fallthrough]];
        default:
            if (tc != pc)
                return Wild::NoMatch;
            continue;
        case '?':
            if (tc == '/')
                return Wild::NoMatch;
            continue;
        case '[':
        {
            const Wild w = MatchClass(++p, pe, tc);
            if (w != Wild::Match)
                return w;
            continue;
        }
        case '*':
            break;
        }

        // One or more stars; q is the first byte after them.
        const Byte* q = p + 1;
        bool crossesSlash = false;
        if (q < pe && *q == '*')
        {
            const Byte* before = p - 1;
            while (q < pe && *q == '*')
                ++q;
            const bool afterSlash = before < start || *before == '/';
            const bool slashNext =
                q == pe || *q == '/' || (*q == '\\' && q + 1 < pe && q[1] == '/');
            if (afterSlash && slashNext)
            {
                // "**/" may stand for no folder at all.
                if (q < pe && *q == '/')
                {
                    const Wild w = From(q + 1, t);
                    if (w == Wild::Match || w == Wild::OverBudget)
                        return w;
                }
                crossesSlash = true;
            }
        }
        if (q == pe)
        {
            // Trailing "**" takes everything; a trailing "*" only what has no further "/".
            if (!crossesSlash && FindSlash(t, te) != nullptr)
                return Wild::NoMatch;
            return Wild::Match;
        }
        if (!crossesSlash && *q == '/')
        {
            // "*/": the rest of this name, then the "/" as the next step.
            const Byte* slash = FindSlash(t, te);
            if (slash == nullptr)
                return Wild::NoMatch;
            t = slash;
            p = q;
            continue;
        }
        for (; t < te; ++t)
        {
            // Before a literal byte the star must take everything up to that byte.
            if (!IsGlobSpecial(*q))
            {
                while (t < te && *t != *q && (crossesSlash || *t != '/'))
                    ++t;
                if (t == te || *t != *q)
                    return Wild::NoMatch;
            }
            const Wild w = From(q, t);
            if (w == Wild::OverBudget)
                return w;
            if (w != Wild::NoMatch)
            {
                if (!crossesSlash || w != Wild::AbortToStarStar)
                    return w;
            }
            else if (!crossesSlash && *t == '/')
            {
                return Wild::AbortToStarStar;
            }
        }
        return Wild::AbortAll;
    }
    return t < te ? Wild::NoMatch : Wild::Match;
}

const Byte* Bytes(std::string_view s)
{
    return reinterpret_cast<const Byte*>(s.data());
}

std::string_view CutAtNul(std::string_view s)
{
    const std::size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// Drops trailing spaces that no backslash protects (tabs stay, as in git).
std::string_view TrimTrailingSpaces(std::string_view s)
{
    std::size_t keep = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] == ' ')
            continue;
        if (s[i] == '\\' && ++i == s.size())
            return s; // a backslash at the very end protects nothing; keep the line as it is
        keep = i + 1;
    }
    return s.substr(0, keep);
}

} // namespace

namespace
{

bool MatchRemembering(Matcher& m, std::size_t cells)
{
    // A pattern that long against a path that long is no real ignore line: it matches
    // nothing rather than taking the memory.
    if (cells > kMaxMemo)
        return false;
    m.memo.assign(cells, 0);
    return m.From(m.start, m.text) == Wild::Match;
}

} // namespace

bool WildMatch(std::string_view pattern, std::string_view text)
{
    const Byte* p = Bytes(pattern);
    Matcher m{p, p + pattern.size(), Bytes(text), Bytes(text) + text.size(), {}};
    const Wild w = m.From(p, m.text);
    if (w == Wild::OverBudget)
        return MatchRemembering(m, (pattern.size() + 1) * (text.size() + 1));
    return w == Wild::Match;
}

bool WildMatchRemembering(std::string_view pattern, std::string_view text)
{
    const Byte* p = Bytes(pattern);
    Matcher m{p, p + pattern.size(), Bytes(text), Bytes(text) + text.size(), {}};
    return MatchRemembering(m, (pattern.size() + 1) * (text.size() + 1));
}

void IgnoreRules::AddFile(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    while (!text.empty())
    {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.back() == '\r')
            line.remove_suffix(1);
        AddLine(TrimTrailingSpaces(CutAtNul(line)));
    }
}

void IgnoreRules::AddLine(std::string_view line)
{
    Rule r{};
    if (!line.empty() && line.front() == '!')
    {
        r.Negative = true;
        line.remove_prefix(1);
    }
    if (!line.empty() && line.back() == '/')
    {
        r.FoldersOnly = true;
        line.remove_suffix(1);
    }
    if (line.empty())
        return; // matches no name
    r.NameOnly = line.find('/') == std::string_view::npos;
    std::size_t literal = 0;
    while (literal < line.size() && !IsGlobSpecial(Byte(line[literal])))
        ++literal;
    r.LiteralLen = std::uint32_t(literal);
    r.EndsWith = line.front() == '*' && literal == 0
                 && std::none_of(line.begin() + 1, line.end(),
                                 [](char c) { return IsGlobSpecial(Byte(c)); });
    r.Pattern.assign(line);
    m_rules.push_back(std::move(r));
}

bool IgnoreRules::Matches(const Rule& r, std::string_view path, std::size_t nameAt)
{
    std::string_view pattern = r.Pattern;
    if (r.NameOnly)
    {
        const std::string_view name = path.substr(nameAt);
        if (r.LiteralLen == pattern.size())
            return name == pattern;
        if (r.EndsWith)
            return name.size() >= pattern.size() - 1
                   && name.substr(name.size() - (pattern.size() - 1)) == pattern.substr(1);
        return WildMatch(pattern, name);
    }
    std::size_t literal = r.LiteralLen;
    if (pattern.front() == '/')
    {
        pattern.remove_prefix(1);
        --literal;
    }
    // The part before the first wildcard is compared as it is; the wildcard match starts
    // after it, so a "**" right there counts as at the start (as git has it).
    if (literal > 0)
    {
        if (path.substr(0, literal) != pattern.substr(0, literal))
            return false;
        pattern.remove_prefix(literal);
        path.remove_prefix(literal);
        if (pattern.empty())
            return path.empty();
    }
    return WildMatch(pattern, path);
}

IgnoreRules::Verdict IgnoreRules::Match(std::string_view path, std::size_t nameAt,
                                        bool isFolder) const
{
    for (auto it = m_rules.rbegin(); it != m_rules.rend(); ++it)
    {
        if (it->FoldersOnly && !isFolder)
            continue;
        if (Matches(*it, path, nameAt))
            return it->Negative ? Verdict::Kept : Verdict::Ignored;
    }
    return Verdict::None;
}

} // namespace ornivo::cli
