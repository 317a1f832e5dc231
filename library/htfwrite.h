// The file-writer stream, and the converter of every external viewer.
#pragma once

#include "library/htformat.h"

// A stream that writes into the open file `fp`; null for 0. The creator
// closes the file.
HTStream* HTFWriter_new(int fp);
// Saves the data into a new temporary file and starts the row's viewer on it
// when the stream is freed.
HTStream* HTSaveAndExecute(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink);
