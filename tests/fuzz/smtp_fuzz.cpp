// Feeds a relay's bytes into the mail client's reply reader, reply after
// reply, as a connection would deliver them.
//
// Input: what the relay sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/mailer.h"
#include "platform/kernel/files.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

// The file that stands for the connection, in a folder made once.
const std::string& replyFile() {
    static const std::string path = [] {
        char pattern[] = "/tmp/veltra-fuzz-smtp-XXXXXX";
        const char* dir = mkdtemp(pattern);
        check(dir != nullptr);
        return std::string(dir) + "/replies";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(replyFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    HFILE f = _lopen(replyFile().c_str(), OF_READ);
    check(f != HFILE_ERROR);
    char line[kMailLineSize];
    // Every reply takes at least one byte, so the loop ends.
    for (std::size_t replies = 0; replies <= size; ++replies) {
        std::memset(line, 'x', sizeof line);
        int code = netReadReply(f, line);
        check(std::memchr(line, '\0', sizeof line) != nullptr);
        check(code >= -1);
        if (code < 0 && line[0] == '\0')
            break;
    }
    _lclose(f);
    return 0;
}
