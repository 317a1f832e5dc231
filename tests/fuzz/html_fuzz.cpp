// Bytes through the SGML parser and the HTML stream into a document, which
// the cache then deletes.
#include <cstddef>
#include <cstdint>

#include "document/doclist.h"
#include "document/htext.h"
#include "library/htanchor.h"
#include "library/html.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallDocumentBuilder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BeginFetch();
    auto* anchor = HTAnchor_parent(HTAnchor_findAddress("http://fuzz/d/page.html"));
    HTStream* s = HTMLPresent(nullptr, anchor, nullptr);
    if (s) {
        s->isa->put_block(s, reinterpret_cast<const char*>(data), static_cast<int>(size));
        s->isa->end_document(s);
        s->isa->free(s);
    }
    MakeDocListEmpty();
    return 0;
}
