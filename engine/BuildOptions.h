#pragma once
// Build options of one build, the four file-type groups, their clean-up and the type test.
#include <QString>

namespace ornivo
{

// Every setting that governs one build, with the initial values of the main window's controls.
struct TBuildOptions
{
    QString TargetFolder;
    QString ResultsFile;
    bool IncludeSubfolders = true;
    bool OnlyFolderNames = false;
    bool OpenWhenDone = true;
    bool AppendResults = false;
    bool MediaFiles = false;
    bool ImageFiles = false;
    bool DocumentFiles = false;
    bool ProgramFiles = false;
    QString OtherTypes;
    QString NamePatterns;
    bool WholeWord = false;
    bool CaseSensitive = false;
    bool ShowSize = false;
    bool ShowDate = false;
    int DateKind = 2;   // 0 creation, 1 last access, anything else last write
    int FolderMark = 0; // 0 "[]", 1 "<>", 2 "{}", anything else none
    bool FolderInfo = false;
    bool IncludeWebFolders = false;
    bool SkipEmptyFolders = false;
    bool SkipReadOnly = false;
    bool SkipSystem = true;
    bool SkipHidden = true;

    // Derived by PrepareBuildOptions.
    QString MarkOpen;
    QString MarkClose;
    bool ListAllFiles = true;
    QString WantedTypes;
};

// Extension lists of the type groups; each is also the hint of its check box.
inline constexpr const char* kMediaTypes = "mp3;wma;wav;avi;mpg;mpeg;asf;wmv;rm;rmvb";
inline constexpr const char* kImageTypes = "bmp;jpg;jpeg;gif;tif;tiff;png;psd";
inline constexpr const char* kDocumentTypes = "txt;doc;pdf;xls;ppt;pps;htm;html;mht";
inline constexpr const char* kProgramTypes = "exe;rar;zip;iso;chm";

QString CleanTypeText(const QString& text);
QString CleanPatternText(const QString& text);

// Sets the marks, trims and cleans OtherTypes / NamePatterns in place (the caller writes them
// back into its boxes), decides ListAllFiles and fills WantedTypes.
void PrepareBuildOptions(TBuildOptions& options);

// True when the last extension of the name is in a ticked group or in WantedTypes.
bool IsWantedType(const QString& fileName, const TBuildOptions& options);

// Removes leading and trailing blanks and control characters (what every box trims).
QString TrimText(const QString& text);

// The locale-aware lower case used for probes, WantedTypes and case-blind patterns.
QString LowerText(const QString& text);

} // namespace ornivo
