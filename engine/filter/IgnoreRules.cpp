/*
 * Turns ignore-file text into an ordered rule list and tests paths against it. AddFile cuts the
 * text into lines; AddLine strips the markers, sorts each pattern into literal, suffix or wildcard
 * form and appends it to m_rules. Match walks that list from the back and hands candidates to
 * Matches, which uses the form to choose the test. Adding changes m_rules without a lock, so it
 * must be finished before threads share the object.
 */
#include "engine/filter/IgnoreRules.h"

#include <algorithm>

namespace ornivo::filter
{

namespace
{

bool IsGlobSpecial(char c)
{
    return c == '*' || c == '?' || c == '[' || c == '\\';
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
        // The extra step skips the protected byte: in "a\" plus two spaces, keep ends at 3, so the
        // escaped space stays and the last one goes.
        if (s[i] == '\\' && ++i == s.size())
            return s; // a backslash at the very end protects nothing; keep the line as it is
        keep = i + 1;
    }
    return s.substr(0, keep);
}

} // namespace

std::size_t IgnoreRules::AddFile(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::size_t number = 0;
    std::size_t firstTooLong = 0;
    while (!text.empty())
    {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // Without a final LF the rest is taken whole; a text ending in LF yields no extra empty
        // line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (AddLine(line) == Line::TooLong && firstTooLong == 0)
            firstTooLong = number;
    }
    return firstTooLong;
}

IgnoreRules::Line IgnoreRules::AddLine(std::string_view line)
{
    // Measured on the raw line, so a CR or trailing spaces count towards the limit.
    if (line.size() > kMaxGlobBytes)
        return Line::TooLong;
    if (line.empty() || line.front() == '#')
        return Line::Blank;
    if (line.back() == '\r')
        line.remove_suffix(1);
    line = TrimTrailingSpaces(CutAtNul(line));
    if (line.empty())
        return Line::Blank;
    Rule r{};
    if (line.front() == '!')
    {
        r.Negative = true;
        line.remove_prefix(1);
    }
    // Must come before the search for "/" below: "build/" then still counts as a bare name and
    // matches at any depth.
    if (!line.empty() && line.back() == '/')
    {
        r.FoldersOnly = true;
        line.remove_suffix(1);
    }
    r.NameOnly = line.find('/') == std::string_view::npos;
    if (!r.NameOnly && line.front() == '/')
        line.remove_prefix(1);
    if (line.empty())
        return Line::Malformed; // matches no name
    std::size_t literal = 0;
    while (literal < line.size() && !IsGlobSpecial(line[literal]))
        ++literal;
    r.LiteralLen = std::uint32_t(literal);
    // "*.o" becomes a plain suffix test. "*" alone qualifies too, with an empty suffix that fits
    // every name.
    r.EndsWith = r.NameOnly && line.front() == '*' && literal == 0
                 && std::none_of(line.begin() + 1, line.end(), IsGlobSpecial);
    if (r.NameOnly && !r.EndsWith && literal < line.size())
        r.Rest = Glob(line);
    else if (!r.NameOnly && literal < line.size())
        r.Rest = Glob(line.substr(literal));
    if (!r.Rest.Valid())
        return Line::Malformed;
    r.Pattern.assign(line);
    m_rules.push_back(std::move(r));
    return Line::Added;
}

bool IgnoreRules::Matches(const Rule& r, std::string_view path, std::size_t nameAt)
{
    const std::string_view pattern = r.Pattern;
    if (r.NameOnly)
    {
        const std::string_view name = path.substr(nameAt);
        if (r.LiteralLen == pattern.size())
            return name == pattern;
        if (r.EndsWith)
            return name.size() >= pattern.size() - 1
                   && name.substr(name.size() - (pattern.size() - 1)) == pattern.substr(1);
        return r.Rest.Matches(name);
    }
    // The part before the first wildcard is compared as it is; the wildcard match starts
    // after it, so a "**" right there counts as at the start (as git has it).
    const std::size_t literal = r.LiteralLen;
    if (path.substr(0, literal) != pattern.substr(0, literal))
        return false;
    if (literal == pattern.size())
        return path.size() == literal;
    return r.Rest.Matches(path.substr(literal));
}

IgnoreRules::Verdict IgnoreRules::Match(std::string_view path, std::size_t nameAt,
                                        bool isFolder) const
{
    // Going backwards makes the first hit the last matching line. A folders-only rule is passed
    // over for a file, leaving earlier lines to decide.
    for (auto it = m_rules.rbegin(); it != m_rules.rend(); ++it)
    {
        if (it->FoldersOnly && !isFolder)
            continue;
        if (Matches(*it, path, nameAt))
            return it->Negative ? Verdict::Kept : Verdict::Ignored;
    }
    return Verdict::None;
}

} // namespace ornivo::filter
