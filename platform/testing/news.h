// Entry points of the news client that only tests and fuzz targets use.
#pragma once

#include <string>

struct _HTStructured;

// The command a news address asks for (with its CR LF), or an empty text when
// the address is refused; `kind` receives 'a' (article), 'l' (list), 'g'
// (group index) or 0.
std::string HTNewsCommandFor(const char* address, char* kind);
// Runs one load's command and reader for `address` against `bytes`, the
// server's replies after its greeting. The page goes to `target`, which is
// ended and freed; every command sent is appended to `sent`.
void HTNewsReadFrom(const char* address, const char* bytes, int n, _HTStructured* target,
                    std::string* sent);
// Closes the kept connection and forgets the server set-up.
void HTNewsForget();
// True while a connection to the news server is kept.
bool HTNewsConnected();
