/*
 * Provides stream objects that write what they receive into a Record owned by the test. The
 * library calls them through the class tables, and each callback finds its Record through the
 * stream it is given. The converter takes its Record from a shared pointer instead, so
 * SetConverterRecord must be called before a load that should be recorded.
 */
#include "recorders.h"

#include <cstdlib>

namespace {

struct RecordingStream : _HTStream {
    Record* record;
};

struct RecordingStructured : _HTStructured {
    Record* record;
};

Record* converterRecord = nullptr;

Record* of(HTStream* me) {
    return static_cast<RecordingStream*>(me)->record;
}
Record* of(HTStructured* me) {
    return static_cast<RecordingStructured*>(me)->record;
}

// The entries are positional and must keep the order of HTStreamClass's fields.
const HTStreamClass kStreamClass = {
    "Recorder",
    [](HTStream* me) {
        // Counted before the delete, because the Record is reached through the stream.
        ++of(me)->freed;
        delete static_cast<RecordingStream*>(me);
    },
    [](HTStream* me) { ++of(me)->ended; },
    [](HTStream* me, int c) {
        ++of(me)->characters;
        of(me)->bytes += static_cast<char>(c);
    },
    [](HTStream* me, const char* s) { of(me)->bytes += s; },
    [](HTStream* me, const char* p, int n) {
        ++of(me)->blocks;
        of(me)->bytes.append(p, n);
    },
};

const HTStructuredClass kStructuredClass = {
    "RecorderStructured",
    [](HTStructured* me) {
        ++of(me)->freed;
        delete static_cast<RecordingStructured*>(me);
    },
    [](HTStructured* me) { ++of(me)->ended; },
    [](HTStructured* me, char c) { of(me)->events += c; },
    [](HTStructured* me, const char* s) { of(me)->events += s; },
    [](HTStructured* me, const char* p, int n) { of(me)->events.append(p, n); },
    [](HTStructured* me, int element, const int* present, const char* const* value) {
        std::string& e = of(me)->events;
        e += "<";
        e += ElementName(element);
        // The HREF index is valid only for the A element's attributes; an HREF present without a
        // value is recorded as " HREF=".
        if (element == HTML_A && present[HTML_A_HREF])
            e += std::string(" HREF=") + (value[HTML_A_HREF] ? value[HTML_A_HREF] : "");
        e += ">";
    },
    [](HTStructured* me, int element) {
        of(me)->events += std::string("</") + ElementName(element) + ">";
    },
    [](HTStructured* me, int entity) { of(me)->events += "&" + std::to_string(entity) + ";"; },
};

} // namespace

HTStream* NewRecordingStream(Record* record) {
    auto* s = new RecordingStream;
    s->isa = &kStreamClass;
    s->record = record;
    return s;
}

HTStructured* NewRecordingStructured(Record* record) {
    auto* s = new RecordingStructured;
    s->isa = &kStructuredClass;
    s->record = record;
    return s;
}

void SetConverterRecord(Record* record) {
    converterRecord = record;
}

HTStream* RecordingConverter(HTPresentation* pres, HTParentAnchor*, HTStream*) {
    // With no Record set, the converter yields no stream.
    if (!converterRecord)
        return nullptr;
    converterRecord->format_out = HTAtom_name(pres->rep_out);
    return NewRecordingStream(converterRecord);
}

const char* ElementName(int element) {
    // Numbers outside the table give "?" instead of reading past it.
    return element >= 0 && element < HTML_ELEMENTS ? HTML_dtd.tags[element].name : "?";
}
