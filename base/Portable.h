#pragma once
// The few things the language leaves to each compiler, in one place: code elsewhere names
// these and never a compiler's own extension.
#include <cstdint>

namespace ornivo
{

// An unsigned integer of 128 bits: sums of file sizes that no 64-bit count can hold (a tree
// of sparse files).
#if defined(__SIZEOF_INT128__)
using UInt128 = unsigned __int128;
#else
#error "a compiler with a 128-bit integer type is needed"
#endif

// Asks for the memory at `address` ahead of its use; changes nothing else.
inline void PrefetchForRead(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

} // namespace ornivo
