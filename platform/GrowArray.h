#pragma once
// A growing array of plain values. Small, it lives in the allocator's heap; past the size of a
// huge page it moves to a large block of its own, which grows by having the system move its
// pages (not by copying them into fresh memory, as a vector's doubling does) and is backed in
// huge pages where the system allows: the million entries of a large walk then cost tens of
// page faults instead of tens of thousands.
#include "platform/Memory.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace ornivo::platform
{

template <class T>
class GrowArray
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    GrowArray() = default;
    ~GrowArray()
    {
        if (m_large)
            FreeLargeBlock(m_data, m_capacity * sizeof(T));
        else
            std::free(m_data);
    }
    GrowArray(const GrowArray&) = delete;
    GrowArray& operator=(const GrowArray&) = delete;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    T& back() { return m_data[m_size - 1]; }

    void push_back(const T& value)
    {
        if (m_size == m_capacity)
            Grow(m_size + 1);
        m_data[m_size++] = value;
    }
    // Growing leaves the new values unset, for the caller to write.
    void resize(std::size_t size)
    {
        if (size > m_capacity)
            Grow(size);
        m_size = size;
    }

private:
    void Grow(std::size_t needed)
    {
        std::size_t capacity = m_capacity < 64 ? 64 : m_capacity * 2;
        while (capacity < needed)
            capacity *= 2;
        const std::size_t bytes = capacity * sizeof(T);
        void* grown = nullptr;
        if (m_large)
            grown = GrowLargeBlock(m_data, m_capacity * sizeof(T), bytes);
        else if (bytes < LargeBlockGrain())
            grown = std::realloc(m_data, bytes);
        else if ((grown = AllocateLargeBlock(bytes)))
        {
            std::memcpy(grown, m_data, m_size * sizeof(T));
            std::free(m_data);
            m_large = true;
        }
        if (!grown)
            throw std::bad_alloc();
        m_data = static_cast<T*>(grown);
        m_capacity = capacity;
    }

    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    bool m_large = false; // m_data is a large block, not the heap's
};

} // namespace ornivo::platform
