// The conversions the browser knows, and the viewers from [Viewers].
#pragma once

void HTFormatInit();

#include "library/htformat.h"

// The image converters live with the view; it hands them over at start-up
// and the table registers them in their place.
void HTSetImageConverters(HTConverter gif, HTConverter xbm);
