// Entry points of the FTP client that only tests and fuzz targets use.
#pragma once

#include <string>

struct _HTStructured;

// Reads replies from `bytes` as a control connection delivers them, `chunk`
// bytes per read (0: all at once), until the input ends. The number of whole
// replies; each one's code and last line are appended to `last`.
int HTFTPReadReplies(const char* bytes, int n, int chunk, std::string* last);
// Writes the listing page of directory `path` for `address` into `target`
// from the name list `bytes`, as read from a data connection `chunk` bytes at
// a time; ends and frees the target.
void HTFTPWriteListing(_HTStructured* target, const char* address, const char* path,
                       const char* bytes, int n, int chunk);
// The PORT command for an address and a port, both in network order.
std::string HTFTPPortCommand(unsigned long addr, unsigned short port);
// Closes every kept control connection and forgets every password.
void HTFTPForgetAll();
