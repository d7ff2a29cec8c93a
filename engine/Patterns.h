#pragma once
// File-name pattern matching of the "File name: " box.
#include <QString>

namespace ornivo
{

struct PatternSwitches
{
    bool WholeWord = false;
    bool CaseSensitive = false;
};

bool MatchesPatternList(const QString& patternList, const QString& fileName, PatternSwitches sw);
bool MatchesPattern(const QString& pattern, const QString& fileName, PatternSwitches sw);
bool MatchPart(const QString& patternPart, const QString& namePart, PatternSwitches sw);
QString BareName(const QString& text);

} // namespace ornivo
