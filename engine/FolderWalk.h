#pragma once
// The folder walk: one build's folder tree becomes listing lines in TResultLines.
#include "engine/BuildOptions.h"
#include "engine/ResultLines.h"
#include "engine/SizeDateText.h"
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace ornivo
{

namespace platform
{
class FileSystem;
class SortCollator;
struct FolderId;
} // namespace platform
class ReadAhead;
struct FolderScan;

// What the caller of the walk supplies: progress, the message pump and the stop flag.
// Called once per directory entry, so implementations must stay cheap (count, and repaint
// or pump at a bounded rate).
class WalkHost
{
public:
    virtual ~WalkHost() = default;
    virtual void ShowCurrentFolder(const QString& path) = 0;
    virtual void StepProgress() = 0;
    virtual void ProcessMessages() = 0;
    virtual bool StopRequested() const = 0;
};

// Owns the walk's shared state for the life of the process. LastSibling and ParentFileCount
// carry over from one build to the next on purpose.
class TFolderWalker
{
public:
    TFolderWalker(TResultLines& resultLines, platform::FileSystem& fileSystem);
    ~TFolderWalker();

    // Per build: the caller sets Indent empty and RootFolder, then calls WalkFolder once.
    QString WalkFolder(const QString& folder, bool Listed, const TBuildOptions& options,
                       const TextEnv& env, WalkHost& host);

    QString Indent;
    QString RootFolder;
    bool LastSibling = true;
    int ParentFileCount = 0;

    // Reference mode for tests: take the heading's index and Insert there, as the plain
    // algorithm does, instead of using a slot in TResultLines. Output must not differ.
    bool NaiveHeadingInsert = false;
    // Reference mode for tests: every folder is scanned on the walk's own thread instead of
    // ahead of it on a second one. Output must not differ.
    bool UseReadAhead = true;

private:
    struct Outcome
    {
        bool NoWantedFile = true;
        ByteTotal Total = 0;
    };
    struct Walk;

    Outcome WalkOne(const QString& folder, bool Listed, Walk& w, FileTime created);
    FolderScan NextScan(const QString& folder, bool Listed, Walk& w);
    void RepairSkippedFolder(const QString& headingPrefix);
    void RepairLastLine();

    TResultLines& m_lines;
    platform::FileSystem& m_fs;
    std::unique_ptr<platform::SortCollator> m_collator;
    std::vector<platform::FolderId> m_openPath; // folders on the current path (cycle guard)
    std::unique_ptr<ReadAhead> m_readAhead;     // during a walk, until a stop cuts a folder short
};

bool IsWebFilesFolder(const QString& name);

} // namespace ornivo
