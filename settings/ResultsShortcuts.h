#pragma once
// The small commands beside the results box: open its folder, open the file, and the check
// made when Append is ticked. They decide; the window performs the shell call or the message.
#include <QString>

namespace ornivo
{

struct TShortcut
{
    enum Kind
    {
        Message,
        ShowFileInFolder,
        OpenFolder,
        OpenFile
    } Action = Message;
    QString Text; // the message, or the path handed to the shell (as an argument)
};

TShortcut OpenResultsFolder(const QString& resultsText); // SpeedButton3
TShortcut OpenResultsFile(const QString& resultsText);   // SpeedButton8
// Append was ticked with this (already trimmed) results text: the refusal, or empty.
QString AppendRefusal(const QString& trimmedResultsText);

} // namespace ornivo
