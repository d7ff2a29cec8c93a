#pragma once
// The "Build File List..." entry in the file managers' context menu of folders: a desktop entry
// for inode/directory, a Dolphin service menu and a Nautilus script, written and removed
// together. Each starts InstallFolder + "ornivo" with the clicked folder as its only argument.
#include <QString>
#include <QStringList>

namespace ornivo
{

class FolderMenu
{
public:
    // The user's data folder: $XDG_DATA_HOME when absolute, else ~/.local/share.
    static QString DataFolder();
    static QString DesktopEntryPath();
    static QString ServiceMenuPath();
    static QString NautilusScriptPath();
    static QStringList Paths();

    // Writes (or rewrites) all three files. On failure none is left behind and error says why.
    static bool Write(const QString& installFolder, QString& error);
    // Removes whichever of the three exist; failures are silent.
    static void Remove();

    // File contents, exposed for tests.
    static QString ExecLine(const QString& executable); // the value of Exec=
    static QString DesktopEntryText(const QString& executable);
    static QString ServiceMenuText(const QString& executable);
    static QString NautilusScriptText(const QString& executable);
};

} // namespace ornivo
