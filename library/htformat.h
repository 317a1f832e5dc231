// The presentation table (which converter turns which type into which
// output), the stream stack, and the shared input buffer with the pump that
// moves a socket or a file into a stream.
#pragma once

#include "library/htanchor.h"
#include "library/htatom.h"
#include "library/htlist.h"
#include "library/htstream.h"

struct _HTPresentation;
using HTPresentation = _HTPresentation;

// A converter builds the stream that turns its row's input into its output.
// The row is valid only during the call.
using HTConverter = HTStream* (*)(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink);

struct _HTPresentation {
    HTFormat rep;
    HTFormat rep_out; // "*" stands for any output
    HTConverter converter;
    char* command; // an external viewer's command, with "%ls" for the file name
    float quality;
    float secs;
    float secs_per_byte;
};

// A stored number above this is a socket plus the offset; up to it, a file.
constexpr int HT_SOCKET_OFFSET = 10;
constexpr int INPUT_BUFFER_SIZE = 2048;
// What the character reader returns at the end of the input.
constexpr int HT_END_OF_INPUT = -1;

extern HTList HTPresentations;
extern HTPresentation* default_presentation;

void HTSetPresentation(const char* representation, const char* command, float quality, float secs,
                       float secs_per_byte);
void HTSetConversion(const char* representation_in, const char* representation_out,
                     HTConverter converter, float quality, float secs, float secs_per_byte);
HTStream* HTStreamStack(HTFormat format_in, HTFormat rep_out, HTStream* sink,
                        HTParentAnchor* anchor);

void HTInitInput(int file_number);
// The next input byte (0 to 255), carriage returns skipped; HT_END_OF_INPUT at
// the end. HTInputError tells whether the end came from a read error.
int HTGetChararcter();
int HTInputError();
// Both pumps return 0 at the end of the input, or the negative read result.
int HTCopy(int file_number, HTStream* sink);
int HTCopyNoCR(int file_number, HTStream* sink);
// As HTCopy, through a block of `block_size` bytes of its own (the shared
// input buffer when there is no room for one), so that a large transfer takes
// fewer reads and writes. It writes no trace: the caller names the connection
// that failed.
int HTCopyBlocks(int file_number, HTStream* sink, int block_size);
// Binary data, images, video and sound: their bytes pass as they are, never
// through the character reader that drops carriage returns.
bool HTIsBinary(HTFormat format);
int HTParseSocket(HTFormat format_in, HTFormat format_out, HTParentAnchor* anchor, int file_number,
                  HTStream* sink);
// A stream that can take no more (a page at the memory limit) ends the load
// with `status`, a negative load status: the pumps stop before their next
// read and return it, and the character reader ends the input, with
// HTInputError giving it. The first stop of a load holds.
void HTStopInput(int status);
// A stream that has all it will take (a sound cut at its cap) ends the input
// early: the pumps stop before their next read, the character reader ends
// the input, and the load goes on as a whole one. HTInputEnded tells a
// protocol that its source was left unread.
void HTEndInput();
int HTInputEnded();
// The access manager clears the stop and the end when a load starts and when
// it ends.
void HTClearInputStop();
// What ends the load in progress before its input does: the stop above, or
// HT_LOAD_CANCELLED once the transfer is cancelled; 0 while it may go on.
// Every reader of a protocol's own looks at it before each read.
int HTLoadStopped();
// Writes the progress line for the bytes counted so far.
void HTShowTransferProgress();
void HTFormatCleanup();
