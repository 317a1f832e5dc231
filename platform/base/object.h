// The framework's object base. Every framework object's memory is counted in
// the free-memory reading, as the layer's own blocks are.
#pragma once

#include <cstddef>
#include <new>

#include "platform/kernel/types.h"

class CObject {
  public:
    virtual ~CObject() = default;

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);
    // Null when there is no memory, instead of throwing.
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;

  protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};
