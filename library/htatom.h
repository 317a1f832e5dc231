// Atoms: interned strings, never freed. Formats are atoms and compare by
// identity.
#pragma once

struct _HTAtom {
    _HTAtom* next;
    char name[1]; // the text, stored inline and zero-terminated
};

using HTAtom = _HTAtom;
using HTFormat = HTAtom*;

// The one atom whose name equals `string` exactly (letter case counts).
HTAtom* HTAtom_for(const char* string);

inline const char* HTAtom_name(const HTAtom* atom) {
    return atom ? atom->name : nullptr;
}
