#pragma once
// A growing array of plain values kept with realloc. A large block grows in place or is moved
// by the system's page tables (mremap) instead of being copied into fresh memory, as a vector's
// doubling does: for the million entries of a large walk that copy, and the page faults of the
// fresh memory, cost more than filling the array.
#include <cstddef>
#include <cstdlib>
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
    ~GrowArray() { std::free(m_data); }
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
        void* grown = std::realloc(m_data, capacity * sizeof(T));
        if (!grown)
            throw std::bad_alloc();
        m_data = static_cast<T*>(grown);
        m_capacity = capacity;
    }

    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace ornivo::platform
