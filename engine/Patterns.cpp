/*
 * Decides whether a file name fits a semicolon-separated list of patterns, where one fitting
 * pattern is enough. A pattern with a dot is split again into bare name and extension, and
 * MatchPart compares each part with its counterpart in the name. Nothing is kept between calls;
 * the switches travel down by value.
 */
#include "engine/Patterns.h"

#include "engine/BuildOptions.h"

#include <QStringList>

namespace ornivo
{

namespace
{

// From the last dot of the name to its end; empty when there is no dot.
QString Extension(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? name.mid(dot) : QString();
}

// 1-based position of the first "*", 0 when there is none.
qsizetype StarPos(const QString& p)
{
    return p.indexOf(QLatin1Char('*')) + 1;
}

// Every text contains the empty one, so an empty needle is refused here; an empty pattern part
// then fits only an empty name part, through the equality test in MatchPart.
bool OccursIn(const QString& needle, const QString& hay)
{
    return !needle.isEmpty() && hay.contains(needle);
}

} // namespace

QString BareName(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString name = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.left(dot) : name;
}

bool MatchPart(const QString& patternPart, const QString& namePart, PatternSwitches sw)
{
    QString p = sw.CaseSensitive ? patternPart : LowerText(patternPart);
    QString n = sw.CaseSensitive ? namePart : LowerText(namePart);
    if (p == n)
        return true;
    if (sw.WholeWord)
        return false;
    if (p == QLatin1String("*"))
        return true;
    qsizetype b = StarPos(p);
    if (b == 0)
        return OccursIn(p, n);
    bool floating = false;
    // A leading star lifts the anchor: "*port" needs only the ending, while in "re*" the text
    // before the star must start the name.
    if (b == 1)
    {
        p = p.mid(1);
        b = StarPos(p);
        if (b == 0)
            return !p.isEmpty() && n.endsWith(p);
        floating = true;
    }
    while (b > 1)
    {
        const QString segment = p.left(b - 1);
        const qsizetype c = n.indexOf(segment) + 1;
        if (c == 0 || (!floating && c != 1))
            return false;
        if (b == p.size())
            return true;
        n = n.mid(c - 1 + segment.size());
        p = p.mid(b);
        b = StarPos(p);
        if (b == 0)
            return OccursIn(p, n);
        if (b == 1)
            return false;
    }
    return false;
}

bool MatchesPattern(const QString& pattern, const QString& fileName, PatternSwitches sw)
{
    // Both halves must fit: for "*.c" and "main.cpp" the star takes "main" and ".c" occurs in
    // ".cpp", so this matches unless WholeWord is set.
    if (pattern.contains(QLatin1Char('.')))
        return MatchPart(BareName(pattern), BareName(fileName), sw)
               && MatchPart(Extension(pattern), Extension(fileName), sw);
    return MatchPart(pattern, BareName(fileName), sw);
}

bool MatchesPatternList(const QString& patternList, const QString& fileName, PatternSwitches sw)
{
    const QStringList segments = patternList.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (const QString& segment : segments)
        if (MatchesPattern(segment, fileName, sw))
            return true;
    return false;
}

} // namespace ornivo
