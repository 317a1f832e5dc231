// Entry points of the protocol clients that only tests and fuzz targets use.
// Each is defined by its client's unit, which includes this header.
#pragma once

#include <string>

#include "library/htanchor.h"
#include "library/htstream.h"

// FTP (htftp).

// Reads replies from `bytes` as a control connection delivers them, `chunk`
// bytes per read (0: all at once), until the input ends. The number of whole
// replies; each one's code and last line are appended to `last`.
int HTFTPReadReplies(const char* bytes, int n, int chunk, std::string* last);
// Writes the listing page of directory `path` for `address` into `target`
// from the name list `bytes`, as read from a data connection `chunk` bytes at
// a time; ends and frees the target.
void HTFTPWriteListing(HTStructured* target, const char* address, const char* path,
                       const char* bytes, int n, int chunk);
// The PORT command for an address and a port, both in network order.
std::string HTFTPPortCommand(unsigned long addr, unsigned short port);
// Closes every kept control connection and forgets every password.
void HTFTPForgetAll();

// Gopher (htgopher).

// The item type and the command line (with its CR LF) that the address asks
// for, and whether it is a search prompt that needs no connection. 0, or
// HT_GOPHER_BAD_SELECTOR when the decoded selector holds CR, LF or NUL.
int HTGopherCommand(const char* address, char* type, std::string* command, bool* prompt);
// Writes the menu page for `anchor` into `target` from `bytes`, read as from
// the server; ends and frees the target.
void HTGopherWriteMenu(HTStructured* target, HTParentAnchor* anchor, const char* bytes, int n);

// News (htnews).

// The command a news address asks for (with its CR LF), or an empty text when
// the address is refused; `kind` receives 'a' (article), 'l' (list), 'g'
// (group index) or 0.
std::string HTNewsCommandFor(const char* address, char* kind);
// Runs one load's command and reader for `address` against `bytes`, the
// server's replies after its greeting. The page goes to `target`, which is
// ended and freed; every command sent is appended to `sent`.
void HTNewsReadFrom(const char* address, const char* bytes, int n, HTStructured* target,
                    std::string* sent);
// Closes the kept connection and forgets the server set-up.
void HTNewsForget();
// True while a connection to the news server is kept.
bool HTNewsConnected();
