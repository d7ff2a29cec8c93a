#pragma once
// Conversion of the system's file times into the file times the listing shows.
#include "platform/FileSystem.h"

#include <cstdint>

namespace ornivo::platform
{

// Seconds and nanoseconds since 1970-01-01 UTC as a file time; kUnknownTime for a time before
// 1601 or beyond the largest file time (2^63 - 1 intervals, in the year 30828), which no date
// text can show, and for a nanosecond count of a second or more.
FileTime FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds);

} // namespace ornivo::platform
