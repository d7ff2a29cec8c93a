#pragma once
// The Settings window's values. One instance lives for the run (owned by the main window);
// the Settings window's controls write through to it the moment they change.
#include <QString>

namespace ornivo
{

enum TSavePathMode
{
    AlwaysLastSavePath = 1,
    FollowTargetFolder = 2,
    AlwaysDefaultSavePath = 3
};

struct TAppSettings
{
    bool AutoResultsName = true;
    bool ExplorerMenu = true;
    bool UseSkin = false;
    int SavePathMode = FollowTargetFolder;
    QString DefaultSavePath; // ends with "/" when not empty
};

} // namespace ornivo
