// The reader in front of the parser of an HTML page: it finds out whether the
// page is in UTF-8 and, when it is, turns its text into the Windows-1252
// bytes that the browser keeps.
#pragma once

#include "library/htatom.h"
#include "library/htstream.h"

// The class of every reader ("CharsetReader").
extern const HTStreamClass HTCharsetReader;

// A reader in front of `sink` (owned: freeing the reader frees it too), or
// null when there is no sink. `declared` is the charset the reply's header
// named, or null. The page is read as UTF-8 when that is utf-8, when it
// begins with a UTF-8 byte-order mark, or, with no charset in the header,
// when an XML declaration or a META of its head declares utf-8; otherwise its
// bytes pass unchanged. Characters Windows-1252 lacks become '?'.
HTStream* HTCharsetReader_new(HTStream* sink, HTAtom* declared);

// True when a charset name names UTF-8 ("utf-8" or "utf8", in any case).
bool HTCharset_isUtf8(const char* name);
