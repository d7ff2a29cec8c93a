/*
 * Turns the text of the results box into a decision: each function tests the disk and returns a
 * path to act on or the words of a refusal.
 */
#include "settings/ResultsShortcuts.h"

#include "base/PathTerms.h"

namespace ornivo
{

TShortcut OpenResultsFolder(const QString& resultsText)
{
    const QString folder = ExtractFilePath(resultsText);
    if (!DirectoryExists(folder))
        return {TShortcut::Message, QStringLiteral("The folder does not exist!")};
    // With /x/r.txt present the file is selected; otherwise its folder /x/ is opened.
    if (FileExists(resultsText))
        return {TShortcut::ShowFileInFolder, resultsText};
    return {TShortcut::OpenFolder, folder};
}

TShortcut OpenResultsFile(const QString& resultsText)
{
    if (FileExists(resultsText))
        return {TShortcut::OpenFile, resultsText};
    return {TShortcut::Message, QStringLiteral("The file does not exist!")};
}

QString AppendRefusal(const QString& trimmed)
{
    if (trimmed.isEmpty())
        return QStringLiteral("You have not specified the file!");
    if (!FileExists(trimmed))
        return QStringLiteral("The file does not exist!");
    return {};
}

} // namespace ornivo
