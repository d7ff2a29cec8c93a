#pragma once
// A file system made of records read back: the walk lists it as it lists a disk, so the
// listing's options and rules apply to a catalog as they do to a folder.
#include "output/RecordReader.h"
#include "platform/FileSystem.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

namespace ornivo::output
{

class RecordsFileSystem final : public platform::FileSystem
{
public:
    // The folders are found under set.Root, as the walk is given it.
    explicit RecordsFileSystem(const RecordSet& set);

    std::unique_ptr<platform::DirScan> OpenFolder(const QString& path, platform::EntryNeeds needs,
                                                  int* error = nullptr) override;
    bool ReadFolderTimes(const QString& path, platform::DirEntry& times) override;
    bool ReadLinkTarget(const QString& path, QString& target) override;
    bool ReadDigest(const QString& path, platform::ContentDigest& digest,
                    const std::atomic<bool>& stop) override;
    bool FolderExists(const QString& path) const { return Find(path) != nullptr; }

    struct Folder
    {
        platform::DirEntry Own; // name, kind and details as its parent lists it
        std::vector<platform::DirEntry> Entries;
        int Error = 0;
        bool Recorded = false;   // it has a record of its own
        std::uint64_t Index = 0; // stands for its identity: no two folders share one
    };

private:
    bool Below(const QString& path, QString& below) const;
    template <typename T>
    bool Lookup(const QHash<QString, T>& map, const QString& path, T& value) const;
    const Folder* Find(const QString& path) const;
    Folder& FolderAt(const QString& below); // made, with its parents, when missing

    QString m_root;                                    // without a trailing "/" (but "/" itself)
    QHash<QString, Folder> m_folders;                  // by path below the root ("" for the root)
    QHash<QString, QString> m_links;                   // link targets, by path below the root
    QHash<QString, platform::ContentDigest> m_digests; // files' digests, by path below the root
};

} // namespace ornivo::output
