// The conversions the browser knows, the viewers from [Viewers], and the
// library's clean-up at exit.
#pragma once

void HTFormatInit();
// Releases the access library's global tables; called once at exit.
void libhtxMemoryCleanup();

#include "library/htformat.h"

// The image converters live with the view; it hands them over at start-up
// and the table registers them in their place. Until then each is a default
// that makes no stream, and those conversions are not registered.
struct HTImageConverters {
    HTConverter gif; // image/gif to www/inline_img
    HTConverter xbm; // image/x-xbitmap to www/inline_img
};
const HTImageConverters& HTGetImageConverters();
// Null members keep what is set.
void HTSetImageConverters(const HTImageConverters& converters);

// The n-th configured viewer type ("TYPE%d" of [Viewers]) into `type` of 64
// bytes; 0 at the first empty one, which ends the series.
int HTViewerType(int n, char (&type)[64]);
