/*
 * Works out where the results file goes when a target folder is chosen or a save path is
 * requested. DeriveResultsPath builds a folder and a name, then the save-path mode either hands
 * them to one of the two UseXxx functions or names the file after the target itself. Those two
 * replace the folder part and keep the file name; on failure they return their input text with a
 * message. Asking for a path can create the save folder on disk.
 */
#include "settings/ResultsNaming.h"

#include "base/PathTerms.h"
#include "buildrun/BuildRun.h"
#include <QDir>

namespace ornivo
{

namespace
{

// Makes the folder exist, creating one level only; false when it cannot.
bool ensureSavePath(const QString& path)
{
    // The path must end with "/", which is cut off here: "/home/me/out/" creates "/home/me/out".
    return DirectoryExists(path) || CreateDir(path.chopped(1));
}

// True when the folder is the root of its volume.
bool isMountRoot(const QString& folder, const platform::VolumeQuery& volumes)
{
    if (folder == QLatin1String("/"))
        return true;
    const QString root = volumes.mountRoot(folder);
    // Both sides are cleaned so that a trailing slash cannot make equal folders differ.
    return !root.isEmpty() && QDir::cleanPath(folder) == QDir::cleanPath(root);
}

// The name a volume root stands for when it has no label: its last component, "root" for "/".
QString rootStandIn(const QString& folder)
{
    const QString last = ExtractFileName(folder);
    return last.isEmpty() ? QStringLiteral("root") : last;
}

// The drive-root naming of FollowTargetFolder: the file goes inside the root.
QString nameVolumeRoot(const QString& folder, const QString& resultsText, bool onCd,
                       const platform::VolumeQuery& volumes)
{
    const QString inside = WithTrailingSlash(folder);
    QString label;
    if (!volumes.volumeLabel(folder, label))
        return inside + rootStandIn(folder) + QStringLiteral(".txt");
    const QString name = (label.isEmpty() ? rootStandIn(folder) : label) + QStringLiteral(".txt");
    // For label "PHOTOS" at "/media/usb" this gives "/media/usb/PHOTOS.txt"; on a CD the file goes
    // to the folder of the current results path instead.
    return (onCd ? ExtractFilePath(resultsText) : inside) + name;
}

} // namespace

TNamingResult UseLastSavePath(const QString& resultsText, const QString& lastSavePath,
                              const QStringList& resultsHistory,
                              const platform::VolumeQuery& volumes)
{
    QString path = lastSavePath;
    if (path.isEmpty() && !resultsHistory.isEmpty())
        path = ExtractFilePath(resultsHistory.first());
    if (path.isEmpty())
        return {resultsText, QLatin1String(naming_msg::kLastEmpty)};
    // Tested before ensureSavePath, so no folder creation is tried on a disc.
    if (volumes.isOnCd(path))
        return {resultsText, QLatin1String(naming_msg::kLastOnCd)};
    if (!ensureSavePath(path))
        return {resultsText, QLatin1String(naming_msg::kLastMissing)};
    return {path + ExtractFileName(resultsText), {}};
}

TNamingResult UseDefaultSavePath(const QString& resultsText, const QString& defaultSavePath)
{
    if (defaultSavePath.isEmpty())
        return {resultsText, QLatin1String(naming_msg::kDefaultEmpty)};
    if (!ensureSavePath(defaultSavePath))
        return {resultsText, QLatin1String(naming_msg::kDefaultMissing)};
    return {defaultSavePath + ExtractFileName(resultsText), {}};
}

TNamingResult DeriveResultsPath(const QString& folderText, const QString& resultsText,
                                const TAppSettings& settings, const QString& lastSavePath,
                                const QStringList& resultsHistory,
                                const platform::VolumeQuery& volumes)
{
    QString folder = folderText;
    // The size test keeps "/" itself from becoming empty.
    if (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    const bool onCd = volumes.isOnCd(folder);
    const bool volumeRoot = isMountRoot(folder, volumes);

    QString name = ExtractFileName(resultsText);
    if (settings.AutoResultsName)
        name = (ExtractFileName(folder).isEmpty() ? rootStandIn(folder) : ExtractFileName(folder))
               + QStringLiteral(".txt");
    // With an empty results box, target "/data/photos" gives "/data/".
    const QString dir =
        resultsText.isEmpty() ? ExtractFilePath(folder) : ExtractFilePath(resultsText);

    switch (settings.SavePathMode)
    {
    case AlwaysLastSavePath:
    {
        // If the last save path is unusable, the result is dir + name plus the message.
        TNamingResult r = UseLastSavePath(dir + name, lastSavePath, resultsHistory, volumes);
        return r;
    }
    case FollowTargetFolder:
        if (volumeRoot)
            return {nameVolumeRoot(folder, resultsText, onCd, volumes), {}};
        // "/data/photos" gives "/data/photos.txt", beside the folder; the current results text and
        // AutoResultsName matter here only for a CD.
        return {onCd ? dir + name : folder + QStringLiteral(".txt"), {}};
    // Any value other than the two above is handled as the default save path.
    default:
        return UseDefaultSavePath(dir + name, settings.DefaultSavePath);
    }
}

} // namespace ornivo
