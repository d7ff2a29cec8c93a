#pragma once
// Record files read back (JSON and JSON Lines, version 1 and 2): what a catalog of a drive is
// made of when the drive is not there.
#include "platform/FileSystem.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ornivo::output
{

// One folder or file as its record tells it.
struct ReadRecord
{
    QString Path; // below the root, "/" between parts; "" for the root itself
    bool IsFolder = false;
    bool Other = false; // neither file nor folder: FIFO, socket, device
    bool ReadOnly = false;
    std::uint64_t Size = platform::kUnknownSize;
    platform::FileTime Created = platform::kUnknownTime;
    platform::FileTime Accessed = platform::kUnknownTime;
    platform::FileTime Modified = platform::kUnknownTime;
    std::uint64_t Inode = 0;
    std::uint64_t Device = 0;
    int Error = 0; // a folder that could not be read to its end
    bool Counted = false;
    std::uint64_t Folders = 0;
    std::uint64_t Files = 0;
    QString LinkTarget; // a symbolic link's target; empty for anything else
    bool HasDigest = false;
    platform::ContentDigest Digest{}; // a file's contents' digest (--hash)
};

struct RecordSet
{
    int Version = 0;
    QString Root;   // the folder listed, as given
    QDateTime Time; // the listing header's time
    QString DateKind;
    QStringList Options;
    bool Stopped = false; // the walk was cut short
    std::vector<ReadRecord> Records;
};

// False with a one-line reason (naming the file) when the file cannot be read, is not a record
// file, is of a newer version, or was cut short.
bool ReadRecordFile(const QString& path, RecordSet* out, QString* error);
// The same for records in memory; `path` names them in messages.
bool ReadRecordBytes(const QByteArray& data, const QString& path, RecordSet* out, QString* error);

// Records one at a time, for a reader that keeps only what it needs of a large catalog. Take
// gets each record and answers an empty text, or why it refuses it (told with its line).
// Restart: a file found to be laid out otherwise after some records were taken is read again
// whole, and what was taken is to be forgotten.
struct RecordSink
{
    std::function<QString(ReadRecord&&)> Take;
    std::function<void()> Restart;
};

// A record file read a piece at a time: the header is filled in before the first record is
// given to the sink. False with a one-line reason, as ReadRecordFile.
bool StreamRecordFile(const QString& path, RecordSet* header, const RecordSink& sink,
                      QString* error);

// The header alone, from the file's first line (version 1 has none: Version is 1 and the
// rest empty).
bool ReadRecordHeader(const QString& path, RecordSet* header, QString* error);

// Records that arrive in pieces as they are written (the layout this program writes): Push
// each piece, then Finish.
class RecordStream
{
public:
    RecordStream(const QString& name, RecordSet* header, RecordSink sink);
    ~RecordStream();
    bool Push(QByteArrayView bytes);
    bool Finish();
    const QString& Error() const;

private:
    void Fail();
    struct State;
    std::unique_ptr<State> m;
};

// Several catalogs as one, to list or search together: each set's tree becomes a folder below
// `root`, named by the last part of the folder it was made of (with its file's name, from
// `files`, where two sets would share a name or the root names none). The time is the newest,
// the options the first set's; stopped when any was.
RecordSet JoinRecordSets(std::vector<RecordSet>&& sets, const QStringList& files,
                         const QString& root);

// The newest version this program reads.
inline constexpr int kRecordVersion = 2;

} // namespace ornivo::output
