// Ignore-file lines and git's wildcard match: ignore file, then a path, split by a zero byte;
// the first byte says whether the path is a folder.
#include "FuzzText.h"
#include "engine/filter/IgnoreRules.h"

#include <string>
#include <string_view>

using namespace ornivo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool folder = data[0] & 1;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = rest.find('\0');
    const std::string_view file = rest.substr(0, cut);
    std::string_view path =
        cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    path = path.substr(0, path.find('\0')); // names hold no zero byte

    cli::IgnoreRules rules;
    rules.AddFile(file);
    const std::size_t slash = path.rfind('/');
    rules.Match(path, slash == std::string_view::npos ? 0 : slash + 1, folder);

    // Every byte escaped is the text itself, and nothing longer.
    std::string escaped;
    for (const char c : path)
        escaped += {'\\', c};
    fuzz::Require(cli::WildMatch(escaped, path), "an escaped text matches itself");
    fuzz::Require(!cli::WildMatch(escaped, std::string(path) + "x"), "and nothing longer");
    fuzz::Require(cli::WildMatch("**", path), "** matches every path");
    fuzz::Require(cli::WildMatch("*", path) == (slash == std::string_view::npos),
                  "* matches exactly the paths without a slash");
    // The file's text as one pattern: the quick way and the remembering way agree.
    const std::string_view pattern = file.substr(0, file.find('\0'));
    fuzz::Require(cli::WildMatch(pattern, path) == cli::WildMatchRemembering(pattern, path),
                  "the remembering match gives the same answer");
    return 0;
}
