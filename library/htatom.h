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

// The output format of an inline image's fetch, by name and as its atom.
constexpr const char* HT_INLINE_IMAGE = "www/inline_img";

inline HTFormat HTInlineImageFormat() {
    return HTAtom_for(HT_INLINE_IMAGE);
}
