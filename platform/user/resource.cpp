/*
 * Stores resources in maps keyed by number; the Add functions fill them and the Find functions
 * return pointers into them, null for an unknown number. The maps are function-local statics built
 * on first use, so registration from another unit's static initializer works in whatever order
 * units start. Adding another number leaves earlier pointers valid, while adding the same number
 * again overwrites the stored object in place. LoadString and LoadIcon are thin layers over the
 * lookups.
 */
#include "platform/user/resource.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

template <typename T> std::map<UINT, T>& table() {
    static std::map<UINT, T> map;
    return map;
}

struct StringTable {
    std::map<UINT, std::string> strings;
};

StringTable& strings() {
    static StringTable t;
    return t;
}

// Icons share the type BitmapResource, so table<BitmapResource>() would mix them with bitmaps; a
// map of their own lets icon 5 and bitmap 5 coexist.
std::map<UINT, BitmapResource>& icons() {
    static std::map<UINT, BitmapResource> map;
    return map;
}

template <typename T> const T* find(UINT id) {
    auto& t = table<T>();
    auto it = t.find(id);
    return it == t.end() ? nullptr : &it->second;
}

} // namespace

namespace platform {

void AddDialogTemplate(UINT id, DialogTemplate dialog) {
    table<DialogTemplate>()[id] = std::move(dialog);
}

const DialogTemplate* FindDialogTemplate(UINT id) {
    return find<DialogTemplate>(id);
}

void AddMenuTemplate(UINT id, std::vector<MenuTemplateItem> items) {
    table<std::vector<MenuTemplateItem>>()[id] = std::move(items);
}

const std::vector<MenuTemplateItem>* FindMenuTemplate(UINT id) {
    return find<std::vector<MenuTemplateItem>>(id);
}

void AddAccelerators(UINT id, std::vector<ACCEL> accelerators) {
    table<std::vector<ACCEL>>()[id] = std::move(accelerators);
}

const std::vector<ACCEL>* FindAccelerators(UINT id) {
    return find<std::vector<ACCEL>>(id);
}

void AddString(UINT id, const char* text) {
    strings().strings[id] = text ? text : "";
}

const char* FindString(UINT id) {
    auto it = strings().strings.find(id);
    return it == strings().strings.end() ? nullptr : it->second.c_str();
}

void AddBitmap(UINT id, BitmapResource bitmap) {
    table<BitmapResource>()[id] = std::move(bitmap);
}

const BitmapResource* FindBitmap(UINT id) {
    return find<BitmapResource>(id);
}

void AddIcon(UINT id, BitmapResource icon) {
    icons()[id] = std::move(icon);
}

const BitmapResource* FindIcon(UINT id) {
    auto it = icons().find(id);
    return it == icons().end() ? nullptr : &it->second;
}

} // namespace platform

int LoadString(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int nBufferMax) {
    (void)hInstance;
    if (!lpBuffer || nBufferMax <= 0)
        return 0;
    const char* s = platform::FindString(uID);
    if (!s) {
        lpBuffer[0] = '\0';
        return 0;
    }
    // One byte is kept for the terminator: "Hello" into a buffer of 4 copies "Hel" and returns 3.
    int n = std::min(static_cast<int>(std::strlen(s)), nBufferMax - 1);
    std::memcpy(lpBuffer, s, static_cast<std::size_t>(n));
    lpBuffer[n] = '\0';
    return n;
}

HICON LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName) {
    (void)hInstance;
    auto id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(lpIconName));
    const BitmapResource* icon = platform::FindIcon(id);
    // The handle is the address of the stored bitmap, so the table keeps ownership and the caller
    // must not free it.
    return icon ? reinterpret_cast<HICON>(const_cast<BitmapResource*>(icon)) : nullptr;
}
