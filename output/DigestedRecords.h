#pragma once
// Records of files passed on with their contents' digests (--hash): the files are read by
// several readers at once while the walk goes on, and the records leave in the walk's order.
#include "engine/WalkRecord.h"
#include "platform/FileSystem.h"

#include <functional>
#include <memory>

namespace ornivo::output
{

class DigestedRecords
{
public:
    using Next = std::function<void(const WalkRecord&)>;

    // `readers` files are read at once; each record goes on to `next`.
    DigestedRecords(platform::FileSystem& fs, Next next, int readers);
    ~DigestedRecords();
    DigestedRecords(const DigestedRecords&) = delete;
    DigestedRecords& operator=(const DigestedRecords&) = delete;

    // The walk's record hook: a regular file's record waits for its digest (and with it every
    // record after it); the others go on as soon as those before them have.
    void Take(const WalkRecord& record);
    // Everything still held passed on. `stopped`: files not yet read are not read, their
    // records go on without digests.
    void Finish(bool stopped);

    // The readers for this machine: one a core.
    static int DefaultReaders();
    // Put between a walk and its record hook: `hook` is taken over (the records go on to it,
    // with their digests) and made to feed the returned object, which must outlive the walk.
    static std::unique_ptr<DigestedRecords> Between(platform::FileSystem& fs,
                                                    std::function<void(const WalkRecord&)>& hook);

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace ornivo::output
