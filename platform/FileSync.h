#pragma once
// Making a written file's data durable: a caller may do it on a thread of its own while the
// run goes on.
namespace ornivo::platform
{

// Waits until the file's data is on the disk: 0, or the system's error number when it cannot be.
int SyncFileData(int fd);

} // namespace ornivo::platform
