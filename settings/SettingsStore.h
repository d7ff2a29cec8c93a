#pragma once
// The per-user settings store: the layout of the key (value names, kinds, defaults), the
// order of loading and saving, and which errors are dropped and which are reported.
// Stands in for HKCU\Software\Velmorant\Ornivo; the key itself sits behind RegistryKey.
#include "engine/BuildOptions.h"
#include "platform/RegistryKey.h"
#include "settings/AppSettings.h"
#include <QString>
#include <QStringList>
#include <functional>

namespace ornivo
{

// What the main window holds and the store loads and saves: both histories (most recent
// first) and the stored TBuildOptions fields (OtherTypes/NamePatterns as typed; DateKind and
// FolderMark are selector indexes, -1 for no selection).
struct TStoredSettings
{
    QStringList TargetFolderHistory;
    QStringList ResultsFileHistory;
    TBuildOptions Options;
};

inline constexpr int kStoredHistoryDepth = 10;

class TSettingsStore
{
public:
    // The store file; DefaultPath() is the per-user key's place on this system (on Linux
    // $XDG_CONFIG_HOME, else ~/.config, + /Velmorant/Ornivo.reg).
    explicit TSettingsStore(QString filePath = DefaultPath());
    static QString DefaultPath();

    // Never fails: the executable's folder when there is no "Installdir" value. Ends with "/".
    QString ReadInstallFolder();
    // Errors are dropped; the writes after a failing one are skipped. Returns false on error.
    bool WriteAppSettings(const TAppSettings& s);

    // Loads into `app` and `stored` the values that exist, in the fixed order; stops at the
    // first error (a value of the wrong kind, a key that cannot be opened) keeping what was
    // loaded so far, and returns false. historiesLoaded runs once both lists are read without error (the
    // window shows them and lets pending messages run) even when a later step fails.
    bool ReadSettings(TAppSettings& app, TStoredSettings& stored,
                      const std::function<void()>& historiesLoaded = {});
    // Writes the first ten entries of each history (deleting stale ones after them) and the
    // build options. Returns false with the error's text; the caller reports it.
    bool WriteSettings(const TStoredSettings& stored, QString* error);

    // Called while another running instance holds the store (a window serves its events).
    std::function<void()> Waiting;
    // The words for the user when a stored file could not be read and was moved aside since the
    // last call; empty when nothing happened. Each notice is given once.
    QString TakeNotice();

private:
    std::unique_ptr<RegistryKey> OpenKey(QString* error);

    QString m_path;
    QString m_notice;
};

} // namespace ornivo
