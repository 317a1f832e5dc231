// Entry points of the Gopher client that only tests and fuzz targets use.
#pragma once

#include <string>

struct _HTParentAnchor;
struct _HTStructured;

// The item type and the command line (with its CR LF) that the address asks
// for, and whether it is a search prompt that needs no connection. 0, or
// HT_GOPHER_BAD_SELECTOR when the decoded selector holds CR, LF or NUL.
int HTGopherCommand(const char* address, char* type, std::string* command, bool* prompt);
// Writes the menu page for `anchor` into `target` from `bytes`, read as from
// the server; ends and frees the target.
void HTGopherWriteMenu(_HTStructured* target, _HTParentAnchor* anchor, const char* bytes, int n);
