// Feeds a news server's bytes into the news client's reply, header and
// article readers over a fake connection and checks the page they build.
//
// Input: byte 0 chooses the address (the list, a group index, a range of it
// or an article), the rest is what the server sent after its greeting.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "library/testing.h"
#include "recorders.h"

namespace {

const char* const kAddresses[] = {"news:*", "news:comp.x", "news:comp.x/5-100", "news:<a@b>"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const char* address = kAddresses[data[0] % 4];
    Record page;
    std::string sent;
    HTNewsReadFrom(address, reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1),
                   NewRecordingStructured(&page), &sent);
    // The page is ended and freed once, and one index never asks for more
    // than 40 articles.
    check(page.ended == 1 && page.freed == 1);
    int heads = 0;
    for (std::size_t p = sent.find("HEAD "); p != std::string::npos; p = sent.find("HEAD ", p + 1))
        ++heads;
    check(heads <= 40);
    // Every command is one line.
    for (std::size_t p = 0; p < sent.size(); ++p)
        check(sent[p] != '\n' || (p > 0 && sent[p - 1] == '\r'));
    return 0;
}
