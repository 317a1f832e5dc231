// Bytes through the inline GIF stream, decoded twice: by the row decoder and
// by the plain one-value-at-a-time decoder, which must give the same image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "library/winutils.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/memory.h"
#include "platform/testing/debug.h"
#include "view/gif.h"
#include "view/image.h"
#include "view/testing.h"

namespace {

struct Decoded {
    bool present = false;
    int width = 0;
    int height = 0;
    std::vector<BYTE> data;
};

Decoded decode(const std::uint8_t* data, std::size_t size, bool fast) {
    gif_internal::SetFastRows(fast);
    HTStream* s = GIFtoInline(nullptr, nullptr, nullptr);
    Decoded d;
    if (!s)
        return d;
    s->isa->put_block(s, reinterpret_cast<const char*>(data), static_cast<int>(size));
    s->isa->end_document(s);
    s->isa->free(s);
    if (tmpImage) {
        d.present = true;
        d.width = tmpImage->width;
        d.height = tmpImage->height;
        const std::size_t stride = (static_cast<std::size_t>(d.width) + 3) & ~std::size_t{3};
        d.data.assign(tmpImage->data, tmpImage->data + stride * d.height);
    }
    ImageCleanup();
    return d;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Keeps a declared size of thousands by thousands from costing gigabytes.
    platform::SetMemoryTotal(4u * 1024 * 1024);
    platform::SetDebugOutputHook([](const char*) {});
    WWW_TraceFlag = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Decoded fast = decode(data, size, true);
    const Decoded plain = decode(data, size, false);
    if (fast.present != plain.present || fast.width != plain.width || fast.height != plain.height ||
        fast.data != plain.data)
        std::abort();
    return 0;
}
