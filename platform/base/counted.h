// An allocator whose bytes count in the free-memory reading, for the
// framework's strings and collections.
#pragma once

#include <cstddef>
#include <new>

namespace platform {

void NoteHeldBytes(long long delta);

template <typename T> struct CountedAllocator {
    using value_type = T;
    CountedAllocator() = default;
    template <typename U> CountedAllocator(const CountedAllocator<U>&) {}
    T* allocate(std::size_t n) {
        T* p = static_cast<T*>(::operator new(n * sizeof(T)));
        NoteHeldBytes(static_cast<long long>(n * sizeof(T)));
        return p;
    }
    void deallocate(T* p, std::size_t n) {
        NoteHeldBytes(-static_cast<long long>(n * sizeof(T)));
        ::operator delete(p);
    }
    template <typename U> bool operator==(const CountedAllocator<U>&) const { return true; }
};

} // namespace platform
