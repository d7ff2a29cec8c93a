#pragma once
// A program started with standard input, output or error closed (by a daemon or a cron wrapper)
// would hand out those numbers to the next files it opens: a message meant for standard error
// would land in an output file.
namespace ornivo::platform
{

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Called first in main,
// before anything else can open a file. False when one could not be opened (nothing is safe to
// write then; the caller ends).
bool OpenClosedStandardStreams();

} // namespace ornivo::platform
