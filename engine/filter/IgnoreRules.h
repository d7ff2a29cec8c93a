#pragma once
// The lines of ignore files (.gitignore, .ignore, .git/info/exclude) and git's way of matching
// them. Works on raw bytes, as git does: "?" is one byte, names need not be UTF-8.
#include "engine/filter/Glob.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ornivo::filter
{

class IgnoreRules
{
public:
    enum class Verdict
    {
        None,    // no line matches
        Ignored, // the last matching line ignores the entry
        Kept,    // the last matching line is a negation ("!")
    };

    enum class Line
    {
        Added,
        Blank,     // empty, blank or a "#" comment
        Malformed, // matches nothing (see Glob::Valid), or only "/" or "!"
        TooLong,   // over kMaxGlobBytes
    };

    // Appends the lines of one ignore file (later lines, and later files, take precedence).
    // A UTF-8 byte-order mark, CR before LF, "#" comments, blank lines and unescaped trailing
    // spaces are handled as git handles them. A line over kMaxGlobBytes is left out; returns
    // the number of the first such line (1 for the first line), or 0.
    std::size_t AddFile(std::string_view text);
    // One line, without its LF, as AddFile takes it; only an Added line is kept.
    Line AddLine(std::string_view line);
    bool IsEmpty() const { return m_rules.empty(); }

    // `path`: the entry's path relative to the folder holding the ignore files (no leading
    // "/"); its name begins at `nameAt`. Immutable after loading: safe on several threads.
    Verdict Match(std::string_view path, std::size_t nameAt, bool isFolder) const;

private:
    struct Rule
    {
        std::string Pattern;      // without "!", the trailing "/" and (with a "/") a leading "/"
        std::uint32_t LiteralLen; // bytes before the first wildcard or backslash
        Glob Rest;                // the pattern from LiteralLen on (a name's: all of it)
        bool Negative;
        bool FoldersOnly;
        bool NameOnly; // no "/": matched against the name at any depth
        bool EndsWith; // "*literal": a suffix test
    };
    static bool Matches(const Rule& r, std::string_view path, std::size_t nameAt);

    std::vector<Rule> m_rules;
};

} // namespace ornivo::filter
