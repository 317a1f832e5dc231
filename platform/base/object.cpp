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
