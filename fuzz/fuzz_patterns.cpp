// Name patterns and the type-text clean-up: pattern list, name, other types; first byte picks
// the switches and the type groups.
#include "FuzzText.h"
#include "engine/BuildOptions.h"
#include "engine/Patterns.h"

using namespace ornivo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    const QStringList parts = fuzz::Parts(data + 1, size - 1);
    const QString patterns = parts.value(0);
    const QString name = parts.value(1);
    const PatternSwitches sw{(flags & 1) != 0, (flags & 2) != 0};
    MatchesPatternList(patterns, name, sw);
    MatchesPattern(patterns, name, sw);
    BareName(name);

    const QString types = CleanTypeText(parts.value(2));
    // ";;" may stay: dropping " ;" can make one after its own step (as it always did).
    fuzz::Require(!types.contains(QLatin1String(" ;")) && !types.contains(QLatin1String("; "))
                      && !types.contains(QLatin1String("..")),
                  "the type clean-up leaves no blank beside a separator and no double dot");
    const QString cleaned = CleanPatternText(patterns);
    fuzz::Require(!cleaned.contains(QLatin1String("**")) && !cleaned.contains(QLatin1String(",")),
                  "the pattern clean-up leaves no ** and no comma");

    TBuildOptions o;
    o.OtherTypes = parts.value(2);
    o.NamePatterns = patterns;
    o.MediaFiles = flags & 4;
    o.ImageFiles = flags & 8;
    o.DocumentFiles = flags & 16;
    o.ProgramFiles = flags & 32;
    o.FolderMark = (flags >> 6) - 1;
    PrepareBuildOptions(o);
    IsWantedType(name, o);
    if (!o.NamePatterns.isEmpty())
        MatchesPatternList(o.NamePatterns, name, sw);
    return 0;
}
