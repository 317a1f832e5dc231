// The document's table of fetched images: for each image address (compared
// without regard to letter case), the first object of the page chain whose
// image has a device bitmap, so that an image repeated on a page is found by
// a lookup instead of a walk of the whole chain.
#pragma once

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>

#include "platform/base/counted.h"

class CHyperTextObj;

class CImageTable {
  public:
    // An image object appended to the page chain; calls come in chain order.
    void AddImage(const CHyperTextObj* obj);
    // The image of `obj` may have a bitmap now. Objects not added, images
    // without a bitmap or an address, and objects behind the one already
    // kept for their address change nothing.
    void NoteBitmap(CHyperTextObj* obj);
    // The first object of the page chain whose image has a bitmap and the
    // address `addr`; null when there is none.
    CHyperTextObj* Find(const char* addr) const;
    // Forgets everything (the page chain is deleted).
    void Clear();

  private:
    struct Loaded {
        CHyperTextObj* obj;
        std::size_t order;
    };
    struct FoldHash {
        std::size_t operator()(const char* s) const;
    };
    struct FoldEqual {
        bool operator()(const char* a, const char* b) const;
    };
    using OrderMap = std::unordered_map<
        const CHyperTextObj*, std::size_t, std::hash<const CHyperTextObj*>,
        std::equal_to<const CHyperTextObj*>,
        platform::CountedAllocator<std::pair<const CHyperTextObj* const, std::size_t>>>;
    using LoadedMap =
        std::unordered_map<const char*, Loaded, FoldHash, FoldEqual,
                           platform::CountedAllocator<std::pair<const char* const, Loaded>>>;

    // The place of each image object in the page chain.
    OrderMap order_;
    // By address: the first object with a bitmap. The keys are the objects'
    // own address texts, which live as long as the chain.
    LoadedMap loaded_;
};
