// The anchor registry: exactly one parent anchor per document address, kept
// in a 101-bucket hash table for the whole run, with child anchors for the
// named positions inside a document.
#pragma once

#include "library/htatom.h"
#include "library/htlist.h"

struct _HTProtocol;
struct _HTAnchor;
struct _HTParentAnchor;
struct _HTChildAnchor;
using HTAnchor = _HTAnchor;
using HTParentAnchor = _HTParentAnchor;
using HTChildAnchor = _HTChildAnchor;

struct HTLink {
    HTAnchor* dest;
    HTAtom* type;
};

// What both kinds of anchor begin with.
struct _HTAnchor {
    HTLink mainLink;
    HTList links;
    HTParentAnchor* parent; // a parent anchor points to itself
};

struct _HTParentAnchor : _HTAnchor {
    HTList children;
    HTList sources;
    void* document;
    char* address;
    HTFormat format;
    int isIndex;
    char* title;
    HTList methods;
    const _HTProtocol* protocol;
    char* physical;
    // The charset the reply's header names, set only while the reply's body
    // is given its converter (which reads it); null otherwise.
    HTAtom* charset;
};

struct _HTChildAnchor : _HTAnchor {
    char* tag;
};

// The parent anchor of `address`, or its child anchor when the address has a
// fragment; made when absent. Null for a null address.
HTAnchor* HTAnchor_findAddress(const char* address);
HTChildAnchor* HTAnchor_findChild(HTParentAnchor* parent, const char* tag);
HTParentAnchor* HTAnchor_parent(HTAnchor* anchor);
// A new text the caller frees: the parent's address, plus "#tag" for a child.
char* HTAnchor_address(HTAnchor* anchor);
int HTAnchor_delete(HTParentAnchor* parent);
void* HTAnchor_document(HTParentAnchor* parent);
const char* HTAnchor_title(HTParentAnchor* parent);
void HTAnchor_setTitle(HTParentAnchor* parent, const char* title);
void HTAnchor_setIndex(HTParentAnchor* parent);
int HTAnchor_isIndex(HTParentAnchor* parent);
const _HTProtocol* HTAnchor_protocol(HTParentAnchor* parent);
void HTAnchor_setProtocol(HTParentAnchor* parent, const _HTProtocol* protocol);
const char* HTAnchor_physical(HTParentAnchor* parent);
void HTAnchor_setPhysical(HTParentAnchor* parent, const char* physical);
HTList HTAnchor_methods(HTParentAnchor* parent);
HTAtom* HTAnchor_charset(HTParentAnchor* parent);
void HTAnchor_setCharset(HTParentAnchor* parent, HTAtom* charset);
void HTAnchor_cleanup();
