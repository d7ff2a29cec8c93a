#pragma once
// The fixed texts of the Build run and the header and type lines of a results file.
#include "buildrun/BuildUi.h"
#include "engine/BuildOptions.h"
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace ornivo
{

namespace msg
{
inline constexpr const char* kInformation = "Information";
inline constexpr const char* kConfirmation = "Confirmation";
inline constexpr const char* kFileConfirmation = "File Confirmation";
inline constexpr const char* kReplaceConfirmation = "Replace Confirmation";
inline constexpr const char* kLowSpaceConfirmation = "Low Space Confirmation";
inline constexpr const char* kStopConfirmation = "Stop Confirmation";

inline constexpr const char* kTargetVoid = "The target folder is void!";
inline constexpr const char* kTargetMissing = "The target folder does not exist!";
inline constexpr const char* kNoResultsFile =
    "You do not specify a file to save results, continue?";
inline constexpr const char* kPathInvalid = "The file path is invalid!";
inline constexpr const char* kOnCdDrive =
    "The disk for saving results is CD or DVD, can not save file!";
inline constexpr const char* kNoFileName =
    "You do not specify the filename for saving results, continue?";
inline constexpr const char* kNotText = "The file for saving results isn't a TEXT file, continue?";
inline constexpr const char* kReplace = "The file to save results is existing, REPLACE it?";
inline constexpr const char* kLowSpace =
    "The available disk space to save results is less than 1MB, continue?";
inline constexpr const char* kFailToSave =
    "Fail to save the results! You should select another file.";
inline constexpr const char* kAskStop = "Do you want to stop?";
} // namespace msg

inline constexpr const char* kEndTrailer = "______  END  ______";
inline constexpr const char* kStoppedTrailer = "______  STOPPED by User  ______";
inline constexpr std::uint64_t kLowSpaceLimit = 1048576;

// The texts that go with the typed questions and notices.
const char* QuestionText(Question id);
const char* NoticeText(Notice id);

// The type groups' captions, as the window shows them.
QString TypeSummary(const TBuildOptions& prepared);
QString TypeLine(const TBuildOptions& prepared);
// "Below contents were made by Ornivo at " + short date + " " + long time without zone.
QString HeaderLine(const QDateTime& now, const QLocale& locale);

} // namespace ornivo
