// The SGML parser: a byte stream that tokenises marked-up text one character
// at a time and drives a structured stream with elements, entities and text,
// following a document type definition of element and entity tables.
#pragma once

#include "library/htstream.h"

// What an element holds, and so how the parser treats what follows its start.
enum _SGMLContent {
    SGML_EMPTY,    // no content and no end tag; never pushed
    SGML_LITTERAL, // only its own exact end tag is markup
    SGML_CDATA,    // markup as usual, '&' is text
    SGML_RCDATA,   // markup and references
    SGML_MIXED,    // markup and references
    SGML_ELEMENT,  // markup as usual, '&' is text
    SGML_ATTRIB    // passed at once, start and end, and never pushed
};

struct attr {
    const char* name; // upper case
};

struct _tag {
    const char* name;       // upper case
    const attr* attributes; // sorted by name
    int number_of_attributes;
    _SGMLContent contents;
};

struct SGML_dtd {
    const _tag* tags; // sorted by name; an element's number is its row
    int number_of_tags;
    const char* const* entity_names; // sorted byte by byte; an entity's number is its row
    int number_of_entities;
    // The byte each entity stands for, by row, with which references in
    // attribute values are expanded.
    const unsigned char* entity_chars;
};

// The most attributes a row may have; rows beyond it are never reported.
constexpr int MAX_ATTRIBUTES = 20;

// The class of every parser stream ("SGMLParser").
extern const HTStreamClass SGMLParser;

// A parser on `dtd` in front of `target`, or null when out of memory or when
// there is no target. Freeing the parser frees the target too.
HTStream* SGML_new(const SGML_dtd* dtd, HTStructured* target);
