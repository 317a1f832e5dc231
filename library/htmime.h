// The MIME header parser: a stream that reads the header lines of a reply up
// to the blank line, takes the content type from them, and then hands the
// body to the stream the stream stack builds for that type.
#pragma once

#include "library/htformat.h"

extern const HTStreamClass HTMIME;

// The converter of "www/mime": a parser whose body goes to `sink`, or, without
// one, to a stream made for the row's output. Null when out of memory.
HTStream* HTMIMEConvert(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink);

void HTMIME_put_character(HTStream* me, int c);
void HTMIME_put_string(HTStream* me, const char* s);
void HTMIME_write(HTStream* me, const char* s, int l);
void HTMIME_end_document(HTStream* me);
void HTMIME_free(HTStream* me);

// What a load asks a parser after its input has ended: the content type whose
// body found no stream to go to (null when it found one, or the header never
// ended), and 1 when the body was shorter than its Content-Length or the
// header never ended.
HTFormat HTMIME_unconverted(const HTStream* me);
int HTMIME_incomplete(const HTStream* me);
