/*
 * Keeps every interned string in one singly linked list. A lookup walks the list comparing names,
 * and a miss pushes a new node at the head, so equal names give the same pointer.
 */
#include "library/htatom.h"

#include <cstddef>
#include <cstring>

#include "library/winutils.h"
#include "platform/kernel/memory.h"

static HTAtom* atom_list = nullptr;

HTAtom* HTAtom_for(const char* string) {
    if (!string)
        return nullptr;
    for (HTAtom* a = atom_list; a; a = a->next)
        if (std::strcmp(a->name, string) == 0)
            return a;
    std::size_t len = std::strlen(string);
    // Counting from the offset of name avoids adding the struct's own name byte twice: "www/mime"
    // takes the offset plus 9.
    std::size_t bytes = offsetof(HTAtom, name) + len + 1;
    void* block = LocalAlloc(LPTR, static_cast<UINT>(bytes));
    if (!block) {
        TraceOutOfMemory("htatom", "HTAtom_for");
        // Callers cannot handle a missing atom, so it goes into global memory,
        // which is never freed either.
        HGLOBAL h = GlobalAlloc(GPTR, static_cast<DWORD>(bytes));
        block = h ? GlobalLock(h) : nullptr;
        if (!block)
            return nullptr;
    }
    auto* atom = static_cast<HTAtom*>(block);
    std::memcpy(atom->name, string, len + 1);
    atom->next = atom_list;
    atom_list = atom;
    return atom;
}
