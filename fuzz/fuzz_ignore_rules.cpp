// The one matcher of --exclude and the ignore files: ignore file (up to the size limit, lines
// up to the line limit), then a path, split by a zero byte; the first byte says whether the
// path is a folder. The same lines also go through PruneRules as --exclude lines.
#include "FuzzText.h"
#include "engine/filter/Glob.h"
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
    path = path.substr(0, 4096);            // a path the walk could name below a folder

    filter::IgnoreRules rules;
    rules.AddFile(file);
    const std::size_t slash = path.rfind('/');
    rules.Match(path, slash == std::string_view::npos ? 0 : slash + 1, folder);

    // Every byte escaped is the text itself, and nothing longer.
    std::string escaped;
    for (const char c : path)
        escaped += {'\\', c};
    fuzz::Require(filter::WildMatch(escaped, path), "an escaped text matches itself");
    fuzz::Require(!filter::WildMatch(escaped, std::string(path) + "x"), "and nothing longer");
    fuzz::Require(filter::WildMatch("**", path), "** matches every path");
    fuzz::Require(filter::WildMatch("*", path) == (slash == std::string_view::npos),
                  "* matches exactly the paths without a slash");
    // The file's text as one pattern (no line limit here): "**/" in front of a pattern that
    // matches the path still matches it, and a "*" behind one that matches a name still does.
    const std::string_view pattern = file.substr(0, file.find('\0'));
    // A pattern over the line limit (only a test makes one) against a short path only: the
    // time is pattern length times path length.
    if (pattern.size() > filter::kMaxGlobBytes && path.size() > 64)
        return 0;
    const filter::Glob glob(pattern);
    const bool matched = glob.Matches(path);
    if (matched && pattern.substr(0, 1) != "/")
        fuzz::Require(filter::Glob("**/" + std::string(pattern)).Matches(path),
                      "**/ in front keeps a match");
    if (matched && slash == std::string_view::npos && glob.Valid())
        fuzz::Require(filter::Glob(std::string(pattern) + "*").Matches(path),
                      "* behind keeps a match of a name");
    return 0;
}
