#pragma once
// git's wildcard language, compiled once and matched without recursion. Works on raw bytes, as
// git does: "?" is one byte, names need not be UTF-8.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ornivo::filter
{

// Bounds on what the pruning rules read, so that no input can take unbounded memory or time:
// one glob (an --exclude value or one line of an ignore file or --exclude-from file), and a
// whole ignore file or --exclude-from file.
constexpr std::size_t kMaxGlobBytes = 4096;
constexpr std::size_t kMaxRulesFileBytes = std::size_t(8) << 20;

// "*", "?" and "[...]" never match "/"; "**" between slashes (or at either end) matches any
// number of folders ("a/**/b": a/b, a/x/b, a/x/y/b), elsewhere it is one "*"; "\" makes the
// next byte literal. The match runs the pattern as a set of positions over the text, one byte
// at a time: time at most pattern length times text length, memory one byte per position.
class Glob
{
public:
    Glob() = default;
    explicit Glob(std::string_view pattern);

    // False for a pattern that matches nothing, as in git: an unclosed "[", an unknown
    // "[:class:]", a lone "\" at the end.
    bool Valid() const { return m_valid; }
    // `text` may hold any byte but NUL.
    bool Matches(std::string_view text) const;

private:
    enum class Kind : std::uint8_t
    {
        Byte,     // the one byte
        NotSlash, // "?": any byte but "/"
        Set,      // "[...]": a byte of m_sets[Set]
        Star,     // "*": any run of bytes without "/"
        AnyRun,   // "**" at a folder boundary: any run of bytes, "/" included
        Fork,     // reads nothing: goes on to the next step, or past the two after it
    };
    struct Step
    {
        Kind What;
        std::uint8_t Byte;
        std::uint32_t Set;
    };
    using ByteSet = std::array<std::uint64_t, 4>;

    std::vector<Step> m_steps;
    std::vector<ByteSet> m_sets;
    bool m_valid = true;
};

// One-off match of `pattern` against `text`.
bool WildMatch(std::string_view pattern, std::string_view text);

} // namespace ornivo::filter
