#pragma once
// The desktop's shell calls: open a file with its program, show a file in the file manager,
// open a web address. Paths go as arguments, never through a shell command line.
#include <QString>
#include <QStringList>

namespace ornivo
{

class Shell
{
public:
    // ShellExecute "open": false when no opener could be started or it reported at once that
    // no program takes the file.
    static bool openFile(const QString& path);
    static void showFileInFolder(const QString& path); // "Explorer /select, path"
    static void openFolder(const QString& folder);     // "Explorer folder"
    static void openUrl(const QString& url);           // the desktop's URL opener

    // Test hook: when recording, calls are logged ("open:<path>", "select:<path>",
    // "folder:<path>", "url:<url>") instead of reaching the desktop.
    static void setRecording(bool on);
    static QStringList& recorded();
};

} // namespace ornivo
