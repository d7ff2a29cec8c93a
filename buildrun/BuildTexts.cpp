/*
 * Supplies the wording of a build: the texts that go with typed questions and notices, and the
 * lines that describe a results file. No state is kept, so a result depends on the arguments
 * alone. The type line wraps the type summary and adds the name patterns when there are some. The
 * header line joins a short date to a long time whose zone field was taken out of the locale's
 * format first.
 */
#include "buildrun/BuildTexts.h"

namespace ornivo
{

namespace
{

// The long time format of the locale minus its time-zone field: the header names local time
// and a zone name ("UTC", "Central European Standard Time") would only lengthen it.
QString LongTimeFormatWithoutZone(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format)
    {
        // Text between quotes is literal, so a t in there stays. A doubled quote flips the state
        // twice and leaves it unchanged.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    // "HH:mm:ss t" has become "HH:mm:ss " by now; simplified() drops the space the zone left
    // behind.
    return out.simplified();
}

} // namespace

QString TypeSummary(const TBuildOptions& prepared)
{
    QString summary = QLatin1Char(' ') + prepared.OtherTypes;
    if (prepared.MediaFiles)
        summary += QLatin1String(" Vedio files");
    if (prepared.ImageFiles)
        summary += QLatin1String(" Image files");
    if (prepared.DocumentFiles)
        summary += QLatin1String(" Document files");
    if (prepared.ProgramFiles)
        summary += QLatin1String(" Program files");
    // With nothing chosen only the leading space remains, and trimming it makes the fallback
    // apply.
    summary = summary.trimmed();
    return summary.isEmpty() ? QStringLiteral("No special types") : summary;
}

QString TypeLine(const TBuildOptions& prepared)
{
    QString line = QLatin1String("File type: ") + TypeSummary(prepared);
    if (!prepared.NamePatterns.isEmpty())
        line += QLatin1String(";  File name: ") + prepared.NamePatterns;
    return line;
}

QString HeaderLine(const QDateTime& now, const QLocale& locale)
{
    return QLatin1String("Below contents were made by Ornivo at ")
           + locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(now.time(), LongTimeFormatWithoutZone(locale));
}

const char* QuestionText(Question id)
{
    switch (id)
    {
    case Question::NoResultsFile:
        return msg::kNoResultsFile;
    case Question::NoFileName:
        return msg::kNoFileName;
    case Question::NotText:
        return msg::kNotText;
    case Question::Replace:
        return msg::kReplace;
    case Question::LowSpace:
        return msg::kLowSpace;
    }
    // Reached only by a value outside the enum.
    return "";
}

const char* NoticeText(Notice id)
{
    switch (id)
    {
    case Notice::TargetVoid:
        return msg::kTargetVoid;
    case Notice::TargetMissing:
        return msg::kTargetMissing;
    case Notice::PathInvalid:
        return msg::kPathInvalid;
    case Notice::OnCdDrive:
        return msg::kOnCdDrive;
    case Notice::FailToSave:
        return msg::kFailToSave;
    }
    return "";
}

} // namespace ornivo
