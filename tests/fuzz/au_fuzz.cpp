// Bytes through the audio stream: the Sun/NeXT/DEC and AIFF header readers and
// the sample conversion, the first bytes one at a time and the rest in blocks
// whose length the input's first byte chooses, as the HTTP reader hands them
// over; the stream is freed and plays on the recording wave device.
#include <cstddef>
#include <cstdint>

#include "platform/testing/mmsystem.h"
#include "view/au.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::UseRecordingWaveDevice(true);
    if (size == 0)
        return 0;
    const std::size_t block = 1 + data[0] % 64;
    const char* p = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;
    HTStream* s = AUStream(nullptr, nullptr, nullptr);
    if (s) {
        std::size_t i = 0;
        for (; i < n && i < 16; ++i)
            s->isa->put_character(s, static_cast<unsigned char>(p[i]));
        for (; i < n; i += block)
            s->isa->put_block(s, p + i, static_cast<int>(n - i < block ? n - i : block));
        s->isa->end_document(s);
        s->isa->free(s);
    }
    AuCleanup();
    return 0;
}
