#pragma once
// Results-file naming after a new target folder, and the two buttons that move the results
// file into the last or the default save path. Pure logic over the two box texts; the window
// writes the returned texts back and shows the message, if any.
#include "platform/Volumes.h"
#include "settings/AppSettings.h"
#include <QString>
#include <QStringList>

namespace ornivo
{

// Messages of the save-path buttons (shown as "Information").
namespace naming_msg
{
inline const char* const kLastEmpty = "The Last Save Path is empty.";
inline const char* const kLastOnCd = "The Last Save Path is CDROM.";
inline const char* const kLastMissing = "The Last Save Path does not exist.";
inline const char* const kDefaultEmpty =
    "The Default Save Path has not been configued, click 'settings' to set.";
inline const char* const kDefaultMissing = "The Default Save Path does not exist.";
} // namespace naming_msg

// The results box after a command, and the message to show (empty: none). With a message the
// box text is the one the command started with.
struct TNamingResult
{
    QString ResultsText;
    QString Message;
};

// "Use the Last Save Path": LastSavePath, else the folder of the newest history entry.
TNamingResult UseLastSavePath(const QString& resultsText, const QString& lastSavePath,
                              const QStringList& resultsHistory,
                              const platform::VolumeQuery& volumes);
// "Use the Default Save Path".
TNamingResult UseDefaultSavePath(const QString& resultsText, const QString& defaultSavePath);

// The results path derived from a newly chosen target folder (the target box simply takes
// the folder text). A folder that is a mount point ("/" included) is named like a drive
// root: inside it, after its volume label, else its last component, else "root".
TNamingResult DeriveResultsPath(const QString& folder, const QString& resultsText,
                                const TAppSettings& settings, const QString& lastSavePath,
                                const QStringList& resultsHistory,
                                const platform::VolumeQuery& volumes);

} // namespace ornivo
