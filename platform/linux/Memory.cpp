#include "platform/Memory.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>

namespace ornivo::platform
{

// The kernel's own estimate (MemAvailable, in KiB): free memory plus what can be reclaimed.
std::uint64_t AvailableMemory()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    while (!f.atEnd())
    {
        const QByteArray line = f.readLine();
        if (line.startsWith("MemAvailable:"))
        {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2)
                return parts[1].toULongLong() * 1024;
        }
    }
    return 0;
}

} // namespace ornivo::platform

namespace ornivo::platform
{

namespace
{
constexpr std::size_t kHugePage = std::size_t(2) << 20;
}

// Anonymous memory aligned to the huge page size, with the advice to back it in huge pages
// (the usual "madvise" setting of transparent huge pages): a listing of tens of megabytes then
// costs tens of page faults instead of tens of thousands.
void* AllocateLargeBlock(std::size_t bytes)
{
    const std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* block = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    // Trim to an aligned start: only an aligned range can be backed in huge pages.
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        ::munmap(block, aligned - start);
    if (const std::uintptr_t tail = start + size + kHugePage - (aligned + size); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* result = reinterpret_cast<void*>(aligned);
    ::madvise(result, size, MADV_HUGEPAGE); // only advice: without it, small pages serve
    return result;
}

void FreeLargeBlock(void* block, std::size_t bytes)
{
    if (!block)
        return;
    ::munmap(block, (bytes + kHugePage - 1) / kHugePage * kHugePage);
}

void* GrowLargeBlock(void* block, std::size_t oldBytes, std::size_t bytes)
{
    const std::size_t oldSize = (oldBytes + kHugePage - 1) / kHugePage * kHugePage;
    const std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (size <= oldSize)
        return block;
    void* grown = ::mremap(block, oldSize, size, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED)
        return nullptr;
    ::madvise(grown, size, MADV_HUGEPAGE);
    return grown;
}

std::size_t LargeBlockGrain()
{
    return kHugePage;
}

// A fixed threshold also ends the allocator's habit of raising it to the size of each large
// piece freed, after which pieces of that size come from (and stay in) its own heap.
void ReturnLargeFreedMemory()
{
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

} // namespace ornivo::platform
