/*
 * Turns the raw settings of a build into the form the file test reads, and runs that test.
 * PrepareBuildOptions goes first: it rewrites the typed lists in place and fills the derived
 * fields, WantedTypes among them. IsWantedType then looks for the name's extension, wrapped as
 * ";ext;", in the semicolon-joined lists. WantedTypes and that probe both pass through LowerText,
 * so their letter case plays no part.
 */
#include "engine/BuildOptions.h"

#include <QLocale>

namespace ornivo
{

namespace
{

// Each of these gives what replacing until the pair is absent gives, in one pass.

// A run of c becomes one c (";;" to ";").
void CollapseRuns(QString& text, char16_t c)
{
    qsizetype out = 0;
    // out never passes i, so writing in place overwrites only characters already read.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] != c || out == 0 || text[out - 1] != c)
            text[out++] = text[i];
    text.truncate(out);
}

// Blanks right before a ";" go (" ;" to ";").
void DropBlanksBeforeSeparator(QString& text)
{
    qsizetype out = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        // Takes back blanks already kept, so "a  ;b" becomes "a;b".
        if (text[i] == u';')
            while (out > 0 && text[out - 1] == u' ')
                --out;
        text[out++] = text[i];
    }
    text.truncate(out);
}

// Blanks right after a ";" go ("; " to ";").
void DropBlanksAfterSeparator(QString& text)
{
    qsizetype out = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] != u' ' || out == 0 || text[out - 1] != u';')
            text[out++] = text[i];
    text.truncate(out);
}

QString CleanSeparators(const QString& text)
{
    QString out = text;
    // Commas turn first so that they join the runs collapsed next: "a,;b" becomes "a;b".
    out.replace(QLatin1Char(','), QLatin1Char(';'));
    CollapseRuns(out, u';');
    DropBlanksBeforeSeparator(out);
    DropBlanksAfterSeparator(out);
    return out;
}

bool ListHasProbe(const char* list, const QString& probe)
{
    // The added semicolons let the first and last entries match too, while ";mp;" finds nothing in
    // "mp3;wma".
    return (QLatin1Char(';') + QLatin1String(list) + QLatin1Char(';')).contains(probe);
}

} // namespace

QString TrimText(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QString LowerText(const QString& text)
{
    static const QLocale locale = QLocale::system();
    return locale.toLower(text);
}

QString CleanTypeText(const QString& text)
{
    QString out = CleanSeparators(text);
    CollapseRuns(out, u'.');
    return out;
}

QString CleanPatternText(const QString& text)
{
    QString out = CleanSeparators(text);
    CollapseRuns(out, u'*');
    return out;
}

void PrepareBuildOptions(TBuildOptions& o)
{
    static const char* const kMarks[][2] = {{"[", "]"}, {"<", ">"}, {"{", "}"}};
    // Guards the table index; any other value leaves both marks empty.
    const bool known = o.FolderMark >= 0 && o.FolderMark <= 2;
    o.MarkOpen = known ? QLatin1String(kMarks[o.FolderMark][0]) : QString();
    o.MarkClose = known ? QLatin1String(kMarks[o.FolderMark][1]) : QString();

    // Trimmed before the test below, so a box holding only blanks counts as empty.
    o.OtherTypes = TrimText(o.OtherTypes);
    o.NamePatterns = TrimText(o.NamePatterns);
    o.ListAllFiles = !o.MediaFiles && !o.ImageFiles && !o.DocumentFiles && !o.ProgramFiles
                     && o.OtherTypes.isEmpty() && o.NamePatterns.isEmpty();
    if (o.ListAllFiles)
        return;
    // Cleared so that types from an earlier call do not linger when only patterns are set.
    o.WantedTypes.clear();
    if (!o.OtherTypes.isEmpty())
    {
        o.OtherTypes = CleanTypeText(o.OtherTypes);
        // A copy, since OtherTypes goes back to its box with its dots and letter case kept.
        QString wanted = o.OtherTypes;
        wanted.replace(QLatin1String(";."), QLatin1String(";"));
        o.WantedTypes = LowerText(wanted);
    }
    if (!o.NamePatterns.isEmpty())
        o.NamePatterns = CleanPatternText(o.NamePatterns);
}

bool IsWantedType(const QString& fileName, const TBuildOptions& o)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || fileName.size() - dot <= 1)
        return false;
    // Only the last part counts: "a.tar.GZ" gives ";gz;".
    const QString probe = QLatin1Char(';') + LowerText(fileName.mid(dot + 1)) + QLatin1Char(';');
    if ((o.MediaFiles && ListHasProbe(kMediaTypes, probe))
        || (o.ImageFiles && ListHasProbe(kImageTypes, probe))
        || (o.DocumentFiles && ListHasProbe(kDocumentTypes, probe))
        || (o.ProgramFiles && ListHasProbe(kProgramTypes, probe)))
        return true;
    return !o.WantedTypes.isEmpty()
           && (QLatin1Char(';') + o.WantedTypes + QLatin1Char(';')).contains(probe);
}

} // namespace ornivo
