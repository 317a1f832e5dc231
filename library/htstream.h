// The stream protocol. A byte stream or an element stream begins with `isa`,
// the pointer to its constant class record; each kind derives its own record
// from these bases and adds its private fields. Whoever runs a load calls
// end_document and then free exactly once.
#pragma once

struct _HTStream;
struct _HTStructured;
using HTStream = _HTStream;
using HTStructured = _HTStructured;

struct _HTStreamClass {
    const char* name;
    void (*free)(HTStream* me);
    void (*end_document)(HTStream* me);
    void (*put_character)(HTStream* me, int c);
    void (*put_string)(HTStream* me, const char* s);
    void (*put_block)(HTStream* me, const char* p, int n);
};
using HTStreamClass = _HTStreamClass;

struct _HTStream {
    const HTStreamClass* isa;
};

struct _HTStructuredClass {
    const char* name;
    void (*free)(HTStructured* me);
    void (*end_document)(HTStructured* me);
    void (*put_character)(HTStructured* me, char c);
    void (*put_string)(HTStructured* me, const char* s);
    void (*write)(HTStructured* me, const char* p, int n);
    // present[i] is 1 when attribute i of the element appeared; value[i] is
    // then its text (or null).
    void (*start_element)(HTStructured* me, int element_number, const int* present,
                          const char* const* value);
    void (*end_element)(HTStructured* me, int element_number);
    void (*put_entity)(HTStructured* me, int entity_number);
};
using HTStructuredClass = _HTStructuredClass;

struct _HTStructured {
    const HTStructuredClass* isa;
};
