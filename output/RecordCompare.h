#pragma once
// Two catalogs compared: what was added, removed, modified and moved between an old and a new
// set of records (each read from a record file or made by walking a folder).
#include "engine/BuildOptions.h"
#include "output/RecordReader.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace ornivo::output
{

struct Difference
{
    enum Kind
    {
        Added,
        Removed,
        Modified,
        Moved,
    };
    Kind What;
    QString Path; // below the root; for a move, where it went
    QString From; // a move: where it was
    bool Folder = false;
    bool Whole = false;        // a folder added or removed with everything below it
    std::uint64_t Folders = 0; // below a whole folder
    std::uint64_t Files = 0;
};

// Two catalogs compared as they are read: the old side's records are kept in a compact form,
// the new side's pass one by one against them, and only what found no partner on the other
// side is held whole (for moves). Give every old record to OldSink first, then the new
// ones to NewSink; Finish tells the differences as CompareRecords does.
class Comparison
{
public:
    Comparison();
    ~Comparison();
    RecordSink OldSink();
    RecordSink NewSink();
    std::vector<Difference> Finish();

private:
    struct State;
    std::unique_ptr<State> m;
};

// In path order (a move by the path it had). Access times never count; sizes and modified
// times do, for files; contents only where both sides carry digests.
std::vector<Difference> CompareRecords(const RecordSet& before, const RecordSet& after);

// The records of a folder as a walk with `options` makes them (null: everything below it,
// hidden and system entries included); false with a one-line reason when there is no folder.
bool RecordsOfFolder(const QString& folder, RecordSet* out, QString* error,
                     const TBuildOptions* options = nullptr);
// The same records given one by one to `sink` as the walk makes them (`header` as a record
// file's); with `hash`, files' records carry their contents' digests.
bool StreamFolderRecords(const QString& folder, RecordSet* header, const RecordSink& sink,
                         QString* error, const TBuildOptions* options = nullptr, bool hash = false);

// "added PATH", "moved OLD -> NEW", a whole folder with its counts: one line, names shown as
// a listing shows them.
QString DifferenceLine(const Difference& d);

} // namespace ornivo::output
