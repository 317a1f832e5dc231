/*
 * Keeps the anchors that stand for addresses, so that looking up a known address gives back the
 * same object with its title, protocol and document. HTAnchor_findAddress hashes an address into a
 * table of buckets and makes a parent anchor when none matches; for an address with a tag it finds
 * the page first and then lets HTAnchor_findChild find or make the child below it. A parent's own
 * parent field points at itself and a child's at its page, which lets the functions here treat
 * both kinds alike. Deleting an anchor removes links and leaves the anchor in place.
 */
#include "library/htanchor.h"

#include <cstring>

#include "library/htparse.h"
#include "library/htstring.h"
#include "library/winutils.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/format.h"

namespace {

constexpr int HASH_SIZE = 101;

// One list of parent anchors per bucket, newest first; made on first lookup.
HTList* adult_table = nullptr;

// Reducing at each step keeps the sum at 100 * 3 + 255 or less, so it cannot overflow, and
// unsigned bytes keep the index from 0 to 100. For "ab": 97, then (97 * 3 + 98) % 101 = 86.
int hashOf(const char* address) {
    int hash = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(address); *p; ++p)
        hash = (hash * 3 + *p) % HASH_SIZE;
    return hash;
}

// Rests on HTAnchor_findAddress making each parent its own parent; the cast to HTChildAnchor in
// HTAnchor_address depends on it.
bool isChild(const HTAnchor* anchor) {
    return anchor->parent != anchor;
}

// Takes every outgoing link of `anchor` out of its destination's sources; a
// destination without a document is deleted the same way.
void deleteLinks(HTAnchor* anchor) {
    if (!anchor->links)
        return;
    // Each link leaves the list before its destination is followed. This ends the recursion when
    // two pages link to each other: coming back to the first, it finds that link already gone.
    while (auto* link = static_cast<HTLink*>(HTList_removeLastObject(anchor->links))) {
        if (!link->dest)
            continue;
        HTParentAnchor* destination = link->dest->parent;
        HTList_removeObject(destination->sources, anchor);
        // A destination with a loaded document keeps its own links.
        if (!destination->document)
            HTAnchor_delete(destination);
    }
}

} // namespace

HTAnchor* HTAnchor_findAddress(const char* address) {
    if (!address)
        return nullptr;

    char* tag = HTParse(address, "", WANT_ANCHOR);
    if (tag && *tag) {
        char* whole = HTParse(address, "", WANT_ACCESS | WANT_HOST | WANT_PATH | WANT_PUNCTUATION);
        // The rebuilt address has no anchor part, so this call goes one level deep and gives a
        // parent or null, which makes the cast valid. HTAnchor_findChild copes with the null.
        auto* parent = static_cast<HTParentAnchor*>(HTAnchor_findAddress(whole));
        WinFree(whole);
        HTChildAnchor* child = HTAnchor_findChild(parent, tag);
        WinFree(tag);
        return child;
    }
    WinFree(tag);

    if (!adult_table) {
        adult_table =
            static_cast<HTList*>(WinCalloc(HASH_SIZE, sizeof(HTList), "htanchor", __LINE__));
        if (!adult_table) {
            TraceOutOfMemory("htanchor", "HTAnchor_findAddress");
            return nullptr;
        }
    }

    int hash = hashOf(address);
    // A copy of the bucket's head, as the walk moves it.
    HTList cursor = adult_table[hash];
    while (auto* found = static_cast<HTParentAnchor*>(HTList_IncObject(&cursor))) {
        if (strcasecomp(found->address, address) == 0) {
            if (WWW_TraceFlag)
                TraceOutput("Anchor %p with address `%ls' already exists.\r\n", found,
                            HTTraceAddress(address).c_str());
            return found;
        }
    }

    // Zeroed memory, so the title, document, links, children and protocol start out as none.
    auto* anchor =
        static_cast<HTParentAnchor*>(WinCalloc(1, sizeof(HTParentAnchor), "htanchor", __LINE__));
    if (!anchor) {
        TraceOutOfMemory("htanchor", "HTAnchor_findAddress");
        return nullptr;
    }
    if (!HTSACopy(&anchor->address, address, "htanchor", __LINE__)) {
        WinFree(anchor);
        return nullptr;
    }
    // The bucket's list is made before the anchor is entered; when that fails the anchor is
    // undone, and the table never holds a half-built one.
    if (!adult_table[hash] && !(adult_table[hash] = HTList_new())) {
        WinFree(anchor->address);
        WinFree(anchor);
        return nullptr;
    }
    anchor->parent = anchor;
    if (WWW_TraceFlag)
        TraceOutput("New anchor 0x%p has hash %d and address `%ls'\r\n", anchor, hash,
                    HTTraceAddress(address).c_str());
    HTList_addObject(adult_table[hash], anchor);
    return anchor;
}

// A tag is matched without regard to case and shared by later lookups; a null or empty tag makes a
// new child at each call.
HTChildAnchor* HTAnchor_findChild(HTParentAnchor* parent, const char* tag) {
    if (!parent) {
        Trace("HTAnchor_findChild called with NULL parent.\r\n");
        return nullptr;
    }
    // A list made just now has nothing in it to search.
    if (!parent->children) {
        parent->children = HTList_new();
        if (!parent->children)
            return nullptr;
    } else if (tag && *tag) {
        HTList cursor = parent->children;
        while (auto* child = static_cast<HTChildAnchor*>(HTList_IncObject(&cursor))) {
            if (child->tag && strcasecomp(child->tag, tag) == 0) {
                if (WWW_TraceFlag)
                    TraceOutput("Child anchor %p of parent %p with name `%ls' already exists.\r\n",
                                child, parent, TraceText(tag).c_str());
                return child;
            }
        }
    }

    auto* child =
        static_cast<HTChildAnchor*>(WinCalloc(1, sizeof(HTChildAnchor), "htanchor", __LINE__));
    if (!child) {
        TraceOutOfMemory("htanchor", "HTAnchor_findChild");
        return nullptr;
    }
    // A null tag is no failure: the child then simply has none, and HTAnchor_address gives the
    // page's address for it.
    if (tag && !HTSACopy(&child->tag, tag, "htanchor", __LINE__)) {
        WinFree(child);
        return nullptr;
    }
    if (WWW_TraceFlag)
        TraceOutput("new Anchor 0x%p named `%ls' is child of 0x%p\r\n", child,
                    TraceText(tag).c_str(), parent);
    HTList_addObject(parent->children, child);
    child->parent = parent;
    return child;
}

HTParentAnchor* HTAnchor_parent(HTAnchor* anchor) {
    return anchor ? anchor->parent : nullptr;
}

// The string returned is a fresh allocation that the caller releases with WinFree, or null when
// there is no anchor or no memory.
char* HTAnchor_address(HTAnchor* anchor) {
    if (!anchor)
        return nullptr;
    const char* address = anchor->parent->address;
    const char* tag = isChild(anchor) ? static_cast<HTChildAnchor*>(anchor)->tag : nullptr;
    if (!tag || !*tag) {
        char* copy = nullptr;
        if (!HTSACopy(&copy, address, "htanchor", __LINE__))
            TraceOutOfMemory("htanchor", "HTAnchor_address");
        return copy;
    }
    std::size_t size = std::strlen(address) + std::strlen(tag) + 2;
    auto* result = static_cast<char*>(WinMalloc(static_cast<DWORD>(size), "htanchor", __LINE__));
    if (!result) {
        TraceOutOfMemory("htanchor", "HTAnchor_address");
        return nullptr;
    }
    wsnprintf(result, size, "%ls#%ls", address, tag);
    return result;
}

// Returns 0 in every case, so the result does not tell whether links were removed.
int HTAnchor_delete(HTParentAnchor* parent) {
    if (!parent)
        return 0;
    // A loaded page still needs its links, so nothing is touched while the document is set.
    if (parent->document) {
        OutputDebugString("document is loaded, not deleting.\r\n");
        return 0;
    }
    deleteLinks(parent);
    // Anchors stay for the whole run: the buckets and other anchors' links
    // keep pointing at them, so only the outgoing links of the children go.
    HTList cursor = parent->children;
    while (auto* child = static_cast<HTChildAnchor*>(HTList_IncObject(&cursor)))
        deleteLinks(child);
    return 0;
}

void* HTAnchor_document(HTParentAnchor* parent) {
    return parent ? parent->document : nullptr;
}

const char* HTAnchor_title(HTParentAnchor* parent) {
    return parent ? parent->title : nullptr;
}

// The anchor keeps its own copy of the title, and the caller keeps its string.
void HTAnchor_setTitle(HTParentAnchor* parent, const char* title) {
    if (parent)
        HTSACopy(&parent->title, title, "htanchor", __LINE__);
}

void HTAnchor_setIndex(HTParentAnchor* parent) {
    if (parent)
        parent->isIndex = 1;
}

int HTAnchor_isIndex(HTParentAnchor* parent) {
    return parent ? parent->isIndex : 0;
}

const _HTProtocol* HTAnchor_protocol(HTParentAnchor* parent) {
    return parent ? parent->protocol : nullptr;
}

// Just the pointer is stored, so the record must outlive its use through the anchor.
void HTAnchor_setProtocol(HTParentAnchor* parent, const _HTProtocol* protocol) {
    if (parent)
        parent->protocol = protocol;
}

// The text belongs to the anchor and may be replaced by the next HTAnchor_setPhysical; callers
// must not free it.
const char* HTAnchor_physical(HTParentAnchor* parent) {
    return parent ? parent->physical : nullptr;
}

void HTAnchor_setPhysical(HTParentAnchor* parent, const char* physical) {
    if (parent)
        HTSACopy(&parent->physical, physical, "htanchor", __LINE__);
}

HTAtom* HTAnchor_charset(HTParentAnchor* parent) {
    return parent ? parent->charset : nullptr;
}

void HTAnchor_setCharset(HTParentAnchor* parent, HTAtom* charset) {
    if (parent)
        parent->charset = charset;
}

// The list is made at the first request, so an anchor that is never asked has none. The result is
// null for a null parent.
HTList HTAnchor_methods(HTParentAnchor* parent) {
    if (!parent)
        return nullptr;
    if (!parent->methods)
        parent->methods = HTList_new();
    return parent->methods;
}

// Anchors made before this are no longer found by address, so looking up the same address again
// makes a second anchor.
void HTAnchor_cleanup() {
    // The buckets' lists and the anchors live until the process ends; a
    // later lookup makes a fresh table.
    WinFree(adult_table);
    adult_table = nullptr;
}
