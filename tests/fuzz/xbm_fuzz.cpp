// Bytes through the X bitmap stream, decoded when the stream is freed.
#include <cstddef>
#include <cstdint>

#include "view/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HTStream* s = XBMtoInline(nullptr, nullptr, nullptr);
    if (s) {
        s->isa->put_block(s, reinterpret_cast<const char*>(data), static_cast<int>(size));
        s->isa->end_document(s);
        s->isa->free(s);
    }
    ImageCleanup();
    return 0;
}
