#pragma once
// How much memory the system can still give, for sizing one large allocation up front.
#include <cstdint>

namespace ornivo::platform
{

// Bytes the system can still give without swapping; 0 when unknown.
std::uint64_t AvailableMemory();

} // namespace ornivo::platform
