// Dropped files: the drops a window is handed, known until DragFinish.
#include "platform/user/wnd.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/user/wndimpl.h"

struct HDROP__ {
    std::vector<std::string> names;
};

namespace {

// The live drops. A handle is looked up here before it is followed, so a finished or null one
// yields 0.
std::unordered_set<HDROP>& drops() {
    static std::unordered_set<HDROP> set;
    return set;
}

} // namespace

HDROP wnd_internal::makeDrop(std::vector<std::string> names) {
    auto* h = new HDROP__;
    h->names = std::move(names);
    drops().insert(h);
    return h;
}

UINT DragQueryFile(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch) {
    if (!drops().count(hDrop))
        return 0;
    // This index asks for the number of files, so it must be tested before the range check.
    if (iFile == 0xFFFFFFFF)
        return static_cast<UINT>(hDrop->names.size());
    if (iFile >= hDrop->names.size())
        return 0;
    const std::string& name = hDrop->names[iFile];
    if (!lpszFile)
        return static_cast<UINT>(name.size());
    if (cch == 0)
        return 0;
    // One byte is kept for the terminator: a 10-byte name with cch 8 copies 7 bytes and returns 7.
    UINT n = std::min<UINT>(static_cast<UINT>(name.size()), cch - 1);
    std::memcpy(lpszFile, name.data(), n);
    lpszFile[n] = '\0';
    return n;
}

void DragFinish(HDROP hDrop) {
    // Erasing finds the handle once, so a second call deletes nothing.
    if (drops().erase(hDrop))
        delete hDrop;
}
