/*
 * Numbers image objects as they are appended and keeps, per address, the lowest-numbered one with
 * a bitmap. An object must be added before its bitmap can be noted.
 */
#include "document/imagetable.h"

#include "document/winvedoc.h"
#include "library/htstring.h"
#include "platform/kernel/ascii.h"

std::size_t CImageTable::FoldHash::operator()(const char* s) const {
    std::size_t h = 14695981039346656037ull;
    // Folds case so that addresses FoldEqual treats as equal share a hash.
    for (; *s; ++s)
        h = (h ^ static_cast<unsigned char>(toAsciiLower(*s))) * 1099511628211ull;
    return h;
}

bool CImageTable::FoldEqual::operator()(const char* a, const char* b) const {
    return strcasecomp(a, b) == 0;
}

void CImageTable::AddImage(const CHyperTextObj* obj) {
    order_.emplace(obj, order_.size());
}

void CImageTable::NoteBitmap(CHyperTextObj* obj) {
    const CMyImage* image = obj ? obj->m_Image : nullptr;
    if (!image || !image->m_hBitmap || image->m_Addr.IsEmpty())
        return;
    auto at = order_.find(obj);
    if (at == order_.end())
        return;
    auto [kept, added] = loaded_.try_emplace(image->m_Addr.c_str(), Loaded{obj, at->second});
    // If object 3 loads before object 1, object 1 takes over the entry, but the key remains object
    // 3's text.
    if (!added && at->second < kept->second.order)
        kept->second = Loaded{obj, at->second};
}

CHyperTextObj* CImageTable::Find(const char* addr) const {
    if (!addr || loaded_.empty())
        return nullptr;
    auto at = loaded_.find(addr);
    return at == loaded_.end() ? nullptr : at->second.obj;
}

void CImageTable::Clear() {
    // Swapping with an empty map also gives back the bucket memory.
    OrderMap().swap(order_);
    LoadedMap().swap(loaded_);
}
