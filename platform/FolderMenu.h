#pragma once
// The "Build File List..." entry in the file managers' context menu of folders, in each file
// manager's own form: a Dolphin service menu, a GNOME Files script, a Nemo action and a
// file-manager action (Caja, PCManFM-Qt), written and removed together. Each starts
// InstallFolder + "ornivo" with the clicked folder as its only argument. None of them is an
// application entry, so none can become the desktop's handler for folders.
#include <QString>
#include <QStringList>

namespace ornivo
{

class FolderMenu
{
public:
    // The Settings window's caption for the on/off box of the entry.
    static QString SettingCaption();

    // The user's data folder: $XDG_DATA_HOME when absolute, else ~/.local/share.
    static QString DataFolder();
    static QString ServiceMenuPath();
    static QString NautilusScriptPath();
    static QString NemoActionPath();
    static QString FileManagerActionPath();
    static QStringList Paths();
    // Written by earlier versions: an application entry for folders, removed by Write and Remove.
    static QString OldDesktopEntryPath();

    // Writes (or rewrites) every file. On failure none is left behind, an entry that was there
    // stays as it was, and error says why.
    static bool Write(const QString& installFolder, QString& error);
    // Removes whichever exist; failures are silent.
    static void Remove();

    // File contents, exposed for tests.
    static QString ExecLine(const QString& executable); // the Dolphin entry's Exec=
    static QString ServiceMenuText(const QString& executable);
    static QString NautilusScriptText(const QString& executable);
    static QString NemoActionText(const QString& executable);
    static QString FileManagerActionText(const QString& executable);

    // The program's first argument as a folder path: a file: URI (how the Nemo action hands
    // the folder over) becomes its local path; anything else is returned unchanged.
    static QString FolderFromArgument(const QString& argument);
};

} // namespace ornivo
