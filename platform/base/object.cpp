#include "platform/base/object.h"

#include <new>

#include "platform/kernel/memory.h"

void* CObject::operator new(std::size_t size) {
    void* p = ::operator new(size);
    platform::NoteHeldBytes(static_cast<long long>(size));
    return p;
}

void CObject::operator delete(void* p, std::size_t size) {
    if (!p)
        return;
    platform::NoteHeldBytes(-static_cast<long long>(size));
    ::operator delete(p);
}

void* CObject::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    void* p = ::operator new(size, std::nothrow);
    if (p)
        platform::NoteHeldBytes(static_cast<long long>(size));
    return p;
}

// Called only when a constructor throws, which none of the browser's does;
// the size is not known here, so the count is left as the allocation made it.
void CObject::operator delete(void* p, const std::nothrow_t&) noexcept {
    ::operator delete(p);
}
