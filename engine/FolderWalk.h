#pragma once
// The folder walk: one build's folder tree becomes listing lines in TResultLines.
#include "engine/BuildOptions.h"
#include "engine/ResultLines.h"
#include "engine/SizeDateText.h"
#include <QString>

namespace ornivo {

namespace platform { class FileSystem; }

// What the caller of the walk supplies: progress, the message pump and the stop flag.
// Called once per directory entry, so implementations must stay cheap (count, and repaint
// or pump at a bounded rate).
class WalkHost {
public:
    virtual ~WalkHost() = default;
    virtual void ShowCurrentFolder(const QString& path) = 0;
    virtual void StepProgress() = 0;
    virtual void ProcessMessages() = 0;
    virtual bool StopRequested() const = 0;
};

// Owns the walk's shared state for the life of the process. LastSibling and ParentFileCount
// carry over from one build to the next on purpose.
class TFolderWalker {
public:
    TFolderWalker(TResultLines& resultLines, platform::FileSystem& fileSystem);

    // Per build: the caller sets Indent empty and RootFolder, then calls WalkFolder once.
    QString WalkFolder(const QString& folder, bool Listed, const TBuildOptions& options,
                       const TextEnv& env, WalkHost& host);

    QString Indent;
    QString RootFolder;
    bool LastSibling = true;
    int ParentFileCount = 0;

private:
    TResultLines& m_lines;
    platform::FileSystem& m_fs;
};

bool IsWebFilesFolder(const QString& name);

}  // namespace ornivo
