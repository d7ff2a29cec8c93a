#pragma once
// What the walk hands to outputs other than the listing (WalkHooks::Record).
#include "platform/FileSystem.h"

#include <QString>
#include <QStringView>
#include <cstdint>

namespace ornivo
{

// An entry's attributes, size and three times: a record's facts besides its name. Kept apart
// from the name so a folder's records need no string each.
struct RecordFacts
{
    std::uint32_t Attributes = 0;
    std::uint64_t Size = 0; // platform::kUnknownSize when asked for but unreadable
    platform::FileTime CreationTime = platform::kUnknownTime;
    platform::FileTime LastAccessTime = platform::kUnknownTime;
    platform::FileTime LastWriteTime = platform::kUnknownTime;
    std::uint64_t Inode = 0; // 0: not known

    bool IsDirectory() const { return Attributes & platform::kAttrDirectory; }
    static RecordFacts Of(const platform::DirEntry& e)
    {
        return {e.Attributes, e.Size, e.CreationTime, e.LastAccessTime, e.LastWriteTime, e.Inode};
    }
};

// One listed folder or file, as its line is written (a folder's once its totals are known, so
// after everything below it), for outputs other than the listing.
struct WalkRecord
{
    bool IsFolder;
    const QString& Folder;    // the folder's own path; for a file, its folder's
    QStringView Name;         // the entry's name; a folder's is the last part of its path
    const RecordFacts& Entry; // attributes, size and the three times
    std::size_t Depth;        // 0 for the target folder, a file one more than its folder
    bool Counted;             // FolderInfo: the three below hold
    qsizetype SubCount;
    qsizetype FileCount;
    std::uint64_t Total;
    std::uint64_t Device;        // of the folder, or the file's folder (0: not known)
    int Error;                   // a folder that could not be read to its end: the system's reason
    QStringView LinkTarget = {}; // a symbolic link's target as written; empty for anything else
    const platform::ContentDigest* Digest = nullptr; // a file's contents' digest, when read
};

} // namespace ornivo
