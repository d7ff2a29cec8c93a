#pragma once
// The per-user settings store (stands in for HKCU\Software\Velmorant\Ornivo).
#include "settings/AppSettings.h"
#include <QString>

namespace ornivo {

class TSettingsStore {
public:
    // The store file; DefaultPath() is $XDG_CONFIG_HOME/Velmorant/Ornivo.reg.
    explicit TSettingsStore(QString filePath = DefaultPath());
    static QString DefaultPath();
    QString FilePath() const { return m_path; }

    // Never fails: the executable's folder when there is no "Installdir" value. Ends with "/".
    QString ReadInstallFolder();
    // Errors are dropped; the writes after a failing one are skipped. Returns false on error.
    bool WriteAppSettings(const TAppSettings& s);

    // ReadSettings / WriteSettings: see the rest of this header (main window side).

private:
    QString m_path;
};

}  // namespace ornivo
