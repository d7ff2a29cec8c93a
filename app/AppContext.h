#pragma once
// The state that lives as long as the process, created before any window: the settings
// store and its values, the Build run (ResultLines, StopRequested, LastSavePath) and the
// window side it reports to. The windows find each other through it.
#include "app/MainWindowUi.h"
#include "buildrun/BuildRun.h"
#include "settings/AppSettings.h"
#include "settings/ResultsNaming.h"
#include "settings/SettingsStore.h"
#include <QStringList>
#include <memory>

namespace ornivo
{

class TForm2;
class TForm3;
class TForm4;
class TForm5;

struct TAppContext
{
    explicit TAppContext(const QString& storePath = TSettingsStore::DefaultPath())
        : Store(storePath)
        , Run(Ui)
    {
        Run.UseVolumes(*Volumes);
    }

    TSettingsStore Store;
    TAppSettings AppSettings;
    QString InstallFolder; // ends with "/"
    QStringList Arguments; // the command line without the program name
    std::unique_ptr<platform::VolumeQuery> Volumes = std::make_unique<platform::VolumeQuery>();
    TMainWindowUi Ui;
    TBuildRun Run;

    TForm2* Form2 = nullptr; // About
    TForm3* Form3 = nullptr; // Help
    TForm4* Form4 = nullptr; // Results Viewer
    TForm5* Form5 = nullptr; // Settings
};

} // namespace ornivo
