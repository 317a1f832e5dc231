// Raw file handles: small numbers, 1 to 10, from the layer's own table.
// Paths may be written in the browser's DOS form; see platform::PosixPath.
#pragma once

#include <string>

#include "platform/kernel/types.h"

constexpr int OF_READ = 0x0000;
constexpr int OF_WRITE = 0x0001;
constexpr int OF_READWRITE = 0x0002;

constexpr int FILE_BEGIN = 0;
constexpr int FILE_CURRENT = 1;
constexpr int FILE_END = 2;

constexpr int kMaxFileHandles = 10;

HFILE _lopen(LPCSTR path, int mode);
// Creates the file, or empties an existing one, for reading and writing.
HFILE _lcreat(LPCSTR path, int attribute);
// Bytes read (0 at the end), or (UINT)HFILE_ERROR.
UINT _lread(HFILE h, LPVOID buf, UINT count);
// Bytes written, or (UINT)HFILE_ERROR.
UINT _lwrite(HFILE h, const void* buf, UINT count);
// The new position, or HFILE_ERROR.
LONG _llseek(HFILE h, LONG offset, int origin);
// 0, or HFILE_ERROR for a handle that names no open file.
HFILE _lclose(HFILE h);

namespace platform {

// The POSIX descriptor behind a handle, or -1.
int DescriptorOf(HFILE h);

} // namespace platform

// File status, as the run-time library gives it.
constexpr unsigned short _S_IFMT = 0xF000;
constexpr unsigned short _S_IFDIR = 0x4000;
constexpr unsigned short _S_IFCHR = 0x2000;
constexpr unsigned short _S_IFIFO = 0x1000;
constexpr unsigned short _S_IFREG = 0x8000;

struct _stat {
    unsigned short st_mode;
    LONG st_size;
};

// 0, or -1 with errno set.
int _stat(const char* path, struct _stat* buffer);
// 0 when the file exists (mode 0) and may be written (2), read (4) or both
// (6) by this user; -1 with errno set otherwise.
int _access(const char* path, int mode);
// Makes one directory, not its parents; 0, or -1 with errno set.
int _mkdir(const char* path);

namespace platform {

// Opens a regular file for reading; HFILE_ERROR for anything else (a
// folder, a FIFO or a device, which could block a read for ever).
HFILE OpenRegularFile(const char* path);
// Creates a file that must not exist yet, for reading and writing, private
// to the user (0600).
HFILE CreateNewFile(const char* path);
// The same with the permission bits `mode` less the umask, as any program's
// new file gets them with 0666.
HFILE CreateNewFile(const char* path, int mode);
// Sets the permission bits of the handle's file to exactly `mode`.
BOOL SetFileMode(HFILE h, int mode);
// The file a path names once its symbolic links are followed (the path
// itself when it is none); a link to a missing file gives the missing path.
// Empty for a chain of links too long to follow.
std::string FinalPath(const char* path);
// Writes what the handle's file holds through to the disk; FALSE on failure.
BOOL FlushFile(HFILE h);
// Renames `from` to `to`, replacing an existing `to` in one step; FALSE on
// failure, which leaves both as they were.
BOOL ReplaceFile(const char* from, const char* to);
// Gives the file `from` the name `to`, which must not exist yet; FALSE on
// failure (`to` exists, or the file system cannot link), which leaves the
// file as it was.
BOOL MoveToNewName(const char* from, const char* to);

} // namespace platform
