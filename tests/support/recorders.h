// Streams that record what reaches them, for tests of the stream stack and
// the loaders.
#pragma once

#include <string>

#include "library/htformat.h"
#include "library/htmldtd.h"
#include "library/htstream.h"

// Everything one recorder saw; the streams only point at it, so it outlives
// the load that frees them.
struct Record {
    std::string bytes;
    std::string events; // element streams: "<A HREF=x>", text and "</A>"
    int blocks = 0;
    int characters = 0;
    int ended = 0;
    int freed = 0;
    std::string format_out; // what the converter was asked for
};

HTStream* NewRecordingStream(Record* record);
HTStructured* NewRecordingStructured(Record* record);

// A converter that hands out a recording stream on the record set below.
void SetConverterRecord(Record* record);
HTStream* RecordingConverter(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink);

// The element's name as the tables spell it.
const char* ElementName(int element);
