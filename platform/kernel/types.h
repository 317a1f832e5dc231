// The basic types and handles that the browser's code is written against.
// Sizes are fixed: DWORD and LONG are 32 bits whatever the host's long is.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// A moveable global block is named by a handle from the layer's own table.
struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;

// Local blocks are fixed: the handle is the block's address.
using HLOCAL = void*;

// Raw file handles are small numbers, 1 to 10; HFILE_ERROR marks a failure.
using HFILE = int;
constexpr HFILE HFILE_ERROR = -1;

// Windows are named by opaque handles that the window units resolve.
struct HWND__;
using HWND = HWND__*;
