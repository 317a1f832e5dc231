// The DOS directory search: find first and find next over the entries of a
// folder that match a pattern ("dir/*.*" lists every entry). Entries come in
// name order. Names keep their letter case.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/types.h"

constexpr unsigned _A_NORMAL = 0x00;
constexpr unsigned _A_RDONLY = 0x01;
constexpr unsigned _A_HIDDEN = 0x02; // a name that begins with '.'
constexpr unsigned _A_SYSTEM = 0x04; // neither a file nor a folder: devices, pipes, sockets
constexpr unsigned _A_SUBDIR = 0x10;
constexpr unsigned _A_ARCH = 0x20;

struct find_t {
    unsigned attrib = 0;
    LONG size = 0;
    std::string name;
    // The search under way.
    std::string folder;
    unsigned wanted = 0;
    std::vector<std::string> pending;
};

// 0 when an entry was found; otherwise nonzero.
unsigned _dos_findfirst(const char* pattern, unsigned attributes, find_t* ft);
unsigned _dos_findnext(find_t* ft);
