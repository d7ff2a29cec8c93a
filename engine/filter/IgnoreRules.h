#pragma once
// The lines of ignore files (.gitignore, .ignore, .git/info/exclude) and git's way of matching
// them. Works on raw bytes, as git does: "?" is one byte, names need not be UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ornivo::cli
{

// git's wildcard match with "/" special: "*", "?" and "[...]" never match "/"; "**" between
// slashes (or at either end) matches any number of folders. `text` may hold any byte but NUL.
bool WildMatch(std::string_view pattern, std::string_view text);
// The same answer, always worked out the way WildMatch falls back to on patterns that would
// take too many steps (each pattern and text position once). For tests.
bool WildMatchRemembering(std::string_view pattern, std::string_view text);

class IgnoreRules
{
public:
    enum class Verdict
    {
        None,    // no line matches
        Ignored, // the last matching line ignores the entry
        Kept,    // the last matching line is a negation ("!")
    };

    // Appends the lines of one ignore file (later lines, and later files, take precedence).
    // A UTF-8 byte-order mark, CR before LF, "#" comments, blank lines and unescaped trailing
    // spaces are handled as git handles them.
    void AddFile(std::string_view text);
    bool IsEmpty() const { return m_rules.empty(); }

    // `path`: the entry's path relative to the folder holding the ignore files (no leading
    // "/"); its name begins at `nameAt`. Immutable after loading: safe on several threads.
    Verdict Match(std::string_view path, std::size_t nameAt, bool isFolder) const;

private:
    struct Rule
    {
        std::string Pattern;      // without "!" and the trailing "/"
        std::uint32_t LiteralLen; // bytes before the first wildcard or backslash
        bool Negative;
        bool FoldersOnly;
        bool NameOnly; // no "/": matched against the name at any depth
        bool EndsWith; // "*literal": a suffix test
    };
    void AddLine(std::string_view line);
    static bool Matches(const Rule& r, std::string_view path, std::size_t nameAt);

    std::vector<Rule> m_rules;
};

} // namespace ornivo::cli
