// Feeds a server's bytes into the Gopher menu reader, as a menu page built
// into a document (which the cache then deletes) and as the element events
// the reader emits.
//
// Input: byte 0 chooses the output (bit 0: the events, checked; else the
// document), the rest is what the server sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/doclist.h"
#include "document/htext.h"
#include "library/htanchor.h"
#include "library/html.h"
#include "library/testing.h"
#include "recorders.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" const char* __lsan_default_options() {
    return "leak_check_at_exit=0";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallDocumentBuilder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const int n = static_cast<int>(size - 1);
    auto* anchor = HTAnchor_parent(HTAnchor_findAddress("gopher://fuzz/1/menu"));
    if (data[0] & 1) {
        Record page;
        HTGopherWriteMenu(NewRecordingStructured(&page), anchor, bytes, n);
        check(page.ended == 1 && page.freed == 1);
        check(page.events.size() >= 5 &&
              page.events.compare(page.events.size() - 5, 5, "</UL>") == 0);
        return 0;
    }
    BeginFetch();
    HTStructured* target = HTML_new(anchor, HTAtom_for("www/present"), nullptr);
    check(target != nullptr);
    HTGopherWriteMenu(target, anchor, bytes, n);
    MakeDocListEmpty();
    return 0;
}
