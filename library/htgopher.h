// The Gopher client: menus become pages of links, a searchable index (type 7)
// a prompt page or a search, and any other item a document of the content
// type its item type names.
#pragma once

#include "library/htanchor.h"
#include "library/htatom.h"
#include "library/htstream.h"

// A null address.
constexpr int HT_GOPHER_NO_ADDRESS = -3;
// An empty address.
constexpr int HT_GOPHER_EMPTY_ADDRESS = -2;
// A selector holding CR, LF or NUL once decoded: nothing is sent.
constexpr int HT_GOPHER_BAD_SELECTOR = -4;
// No page can be built for the output asked for (an inline image of a menu).
constexpr int HT_GOPHER_NO_PAGE = -5;

int HTLoadGopher(const char* arg, HTParentAnchor* anAnchor, HTFormat format_out, HTStream* sink,
                 int bOverrideType, const char* szType);
