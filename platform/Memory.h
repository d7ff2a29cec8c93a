#pragma once
// How much memory the system can still give, for sizing one large allocation up front.
#include <cstddef>
#include <cstdint>

namespace ornivo::platform
{

// Bytes the system can still give without swapping; 0 when unknown.
std::uint64_t AvailableMemory();

} // namespace ornivo::platform

namespace ornivo::platform
{

// A large block for data that grows by appending and lives long: its pages are only backed as
// they are first written, in as few page faults as the system allows. Null when none is had.
void* AllocateLargeBlock(std::size_t bytes);
void FreeLargeBlock(void* block, std::size_t bytes);
// A block from AllocateLargeBlock grown to hold `bytes`, its contents kept: the system moves
// its pages instead of copying them. Null when the system gives no more (the block is kept).
void* GrowLargeBlock(void* block, std::size_t oldBytes, std::size_t bytes);
// The size the system backs in one step (a multiple of it wastes nothing).
std::size_t LargeBlockGrain();
// From now on memory freed in pieces of a megabyte or more goes back to the system at once:
// the allocator would otherwise keep a huge folder's freed buffers for reuse, in the peak.
void ReturnLargeFreedMemory();

} // namespace ornivo::platform
