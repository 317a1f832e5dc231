/*
 * Chooses a converter for a pair of formats and pumps the bytes of a socket or file into the
 * stream it makes. HTSetConversion and HTSetPresentation fill the table; HTParseSocket gets a
 * stream from HTStreamStack, fills it through HTCopy or HTCopyNoCR, then ends and frees it. The
 * input state is shared by the whole module, so it serves one load at a time. A stream can end the
 * reading with HTStopInput or HTEndInput, and that mark lasts until HTClearInputStop, because
 * HTInitInput leaves it alone.
 */
#include "library/htformat.h"

#include <cstring>

#include "library/htaccess.h"
#include "library/htalert.h"
#include "library/htfwrite.h"
#include "library/htinit.h"
#include "library/html.h"
#include "library/htstring.h"
#include "library/htupcall.h"
#include "library/winutils.h"
#include "platform/kernel/files.h"
#include "platform/kernel/format.h"
#include "platform/user/cursor.h"
#include "platform/winsock/winsock.h"

using namespace winsock;

HTList HTPresentations = nullptr;
// The row registered for "*", kept out of the list that HTStreamStack walks.
HTPresentation* default_presentation = nullptr;

namespace {

// Made by the first HTInitInput and kept for later loads until HTFormatCleanup. `input_pointer` is
// the next byte to give out and `input_limit` is one past the last; when they meet, a new block is
// read.
char* input_buffer = nullptr;
char* input_pointer = nullptr;
char* input_limit = nullptr;
int input_file_number = 0;
// Keeps the negative status of a failed read, since HTGetChararcter reports just the end of the
// input; HTInputError hands it out.
int input_error = 0;
// The status a stream stopped the load with, or 0.
int input_stop = 0;
// 1 once a stream has taken all it will.
int input_ended = 0;

HTFormat atom(const char* name) {
    return HTAtom_for(name);
}

// Accepts null, so a default row that was never set can be passed.
void freeRow(HTPresentation* row) {
    if (!row)
        return;
    WinFree(row->command);
    WinFree(row);
}

// Takes ownership of the row. The list is created even for a "*" row, and a later "*" row replaces
// and frees the earlier one.
void addRow(HTPresentation* row, const char* representation) {
    if (!HTPresentations)
        HTPresentations = HTList_new();
    if (std::strcmp(representation, "*") == 0) {
        freeRow(default_presentation);
        default_presentation = row;
    } else {
        HTList_addObject(HTPresentations, row);
    }
}

// The count the progress line showed last.
LONG shownBytes = -1;

// At the end of the input the last count shown is the whole.
void showWholeCount() {
    // HTGetChararcter shows the count at multiples of 256 only, so a 600-byte page counted from 0
    // would stay at 512 without this. After copyBlocks has shown its last block the counts agree
    // and nothing is drawn again.
    if (lTransferFileBytes != shownBytes)
        HTShowTransferProgress();
}

// Reads the next block of at most `size` bytes into `into` by the
// stored-number rule: a number above the offset is a socket. Returns the byte
// count, 0 at the end, or a negative status.
int readBlock(int file_number, char* into, int size) {
    // A cancelled transfer reads nothing more: the load ends as a failed one.
    if (HTTransferCancelled())
        return -WSAEINTR;
    if (file_number > HT_SOCKET_OFFSET) {
        int n = recv(static_cast<SOCKET>(file_number - HT_SOCKET_OFFSET), into, size, 0);
        if (n == SOCKET_ERROR) {
            int err = WSAGetLastError();
            // The Winsock error is returned negated. A code that is not positive becomes -1, so a
            // failure cannot pass for the 0 that means the end.
            return err > 0 ? -err : -1;
        }
        return n;
    }
    // A file is never waited for, so its reads make room for the hook.
    platform::RunBlockingHookWhenDue();
    // Asked again because the hook that just ran may have cancelled the transfer.
    if (HTTransferCancelled())
        return -WSAEINTR;
    UINT n = _lread(file_number, into, static_cast<UINT>(size));
    // _lread returns its error as an unsigned value, which must be told apart before the result is
    // used as a count.
    return n == static_cast<UINT>(HFILE_ERROR) ? -1 : static_cast<int>(n);
}

// Moves what `file_number` delivers into `sink` through `block`, counting the
// bytes for the progress line; 0 at the end, or the negative read status.
int copyBlocks(int file_number, HTStream* sink, char* block, int size) {
    const HTStreamClass targetClass = *sink->isa;
    shownBytes = -1;
    for (;;) {
        // Tested before each read, because put_block in the previous round may have set either
        // mark. A stop returns its negative status; an ended input counts as success.
        if (input_stop)
            return input_stop;
        if (input_ended)
            return 0;
        int n = readBlock(file_number, block, size);
        if (n <= 0) {
            showWholeCount();
            return n;
        }
        HTCountTransferBytes(n);
        HTShowTransferProgress();
        targetClass.put_block(sink, block, n);
    }
}

} // namespace

void HTSetPresentation(const char* representation, const char* command, float quality, float secs,
                       float secs_per_byte) {
    auto* row =
        static_cast<HTPresentation*>(WinCalloc(1, sizeof(HTPresentation), "htformat", __LINE__));
    if (!row) {
        TraceOutOfMemory("htformat", "HTSetPresentation");
        return;
    }
    row->rep = atom(representation);
    row->rep_out = atom("www/present");
    row->converter = HTSaveAndExecute;
    // The row gets its own copy of the command, which freeRow releases.
    HTSACopy(&row->command, command, "htformat", __LINE__);
    row->quality = quality;
    row->secs = secs;
    row->secs_per_byte = secs_per_byte;
    addRow(row, representation);
}

// Registers a built-in converter. It has no command, and "*" as the input format sets the default
// row instead of adding to the list.
void HTSetConversion(const char* representation_in, const char* representation_out,
                     HTConverter converter, float quality, float secs, float secs_per_byte) {
    auto* row =
        static_cast<HTPresentation*>(WinCalloc(1, sizeof(HTPresentation), "htformat", __LINE__));
    if (!row) {
        TraceOutOfMemory("htformat", "HTSetConversion");
        return;
    }
    row->rep = atom(representation_in);
    row->rep_out = atom(representation_out);
    row->converter = converter;
    row->command = nullptr;
    row->quality = quality;
    row->secs = secs;
    row->secs_per_byte = secs_per_byte;
    addRow(row, representation_in);
}

HTStream* HTStreamStack(HTFormat format_in, HTFormat rep_out, HTStream* sink,
                        HTParentAnchor* anchor) {
    // Data for a caller's sink goes to it unconverted; only www/mime still looks for a converter.
    if (sink && format_in != atom("www/mime"))
        return sink;
    Trace("HTFormat: Constructing stream stack for %ls to %ls\r\n", HTAtom_name(format_in),
          HTAtom_name(rep_out));
    // No conversion is needed here, so the sink is the answer. When it is null, HTParseSocket
    // reports that it cannot convert.
    if (rep_out == atom("www/source") || format_in == rep_out)
        return sink;
    if (!HTPresentations)
        HTFormatInit();
    HTFormat any = atom("*");
    HTList cursor = HTPresentations;
    // The first fitting row wins, so a row with output "*" that stands before an exact one is
    // taken.
    while (auto* row = static_cast<HTPresentation*>(HTList_IncObject(&cursor))) {
        if (row->rep != format_in)
            continue;
        if (row->rep_out == rep_out)
            return row->converter(row, anchor, sink);
        if (row->rep_out == any) {
            // The converter gets a copy with the wanted format in place of "*", so the table's row
            // stays general. The copy ends with this call, so a converter must not keep its
            // address.
            HTPresentation copy = *row;
            copy.rep_out = rep_out;
            return copy.converter(&copy, anchor, sink);
        }
    }
    return sink;
}

void HTInitInput(int file_number) {
    if (!input_buffer) {
        input_buffer = static_cast<char*>(WinMalloc(INPUT_BUFFER_SIZE + 1, "htformat", __LINE__));
        if (!input_buffer)
            TraceOutOfMemory("htformat", "HTInitInput");
    }
    input_file_number = file_number;
    // With no bytes between the two pointers, the first HTGetChararcter reads a block. Without
    // memory all three pointers are null, which callers test through `input_buffer`.
    input_pointer = input_limit = input_buffer;
    input_error = 0;
    shownBytes = -1;
}

int HTGetChararcter() {
    if (!input_buffer || input_stop || input_ended)
        return HT_END_OF_INPUT;
    int c;
    // Skips carriage returns, across block ends too: "a\r\nb" is delivered as "a\nb".
    do {
        if (input_pointer >= input_limit) {
            int n = readBlock(input_file_number, input_buffer, INPUT_BUFFER_SIZE);
            if (n <= 0) {
                if (n < 0) {
                    input_error = n;
                    Trace("HTFormat: File read error %d\r\n", n);
                }
                showWholeCount();
                return HT_END_OF_INPUT;
            }
            input_pointer = input_buffer;
            input_limit = input_buffer + n;
        }
        // The cast keeps bytes from 128 up positive; as plain char they could come out negative.
        c = static_cast<unsigned char>(*input_pointer++);
    } while (c == '\r');
    HTCountTransferBytes(1);
    if (lTransferFileBytes % 256 == 0)
        HTShowTransferProgress();
    return c;
}

// A stop set by a stream comes before a read error; 0 means that the input simply ended.
int HTInputError() {
    return input_stop ? input_stop : input_error;
}

// The first stop is kept, so a later one cannot hide the cause. A status that is not negative is
// ignored.
void HTStopInput(int status) {
    if (!input_stop && status < 0)
        input_stop = status;
}

// Ends the reading without an error, so the load still counts as complete, unlike after
// HTStopInput.
void HTEndInput() {
    input_ended = 1;
}

int HTInputEnded() {
    return input_ended;
}

void HTClearInputStop() {
    input_stop = 0;
    input_ended = 0;
}

// Lets a loop that reads no input, such as a directory listing, see both a stream's stop and a
// cancel by the user.
int HTLoadStopped() {
    if (input_stop)
        return input_stop;
    return HTTransferCancelled() ? HT_LOAD_CANCELLED : 0;
}

void HTShowTransferProgress() {
    char text[TRANSFER_TEXT_SIZE];
    wsprintf(text, "Transfering %s %ls: %ld bytes",
             iTransferFileType == TRANSFER_INLINE_IMAGE ? "inline image " : "",
             szTransferFileName ? szTransferFileName : "", lTransferFileBytes);
    // The shared text is updated even when no transfer is on display; the progress call and the
    // wait cursor need bTransferingFile.
    if (szTransferText)
        std::memcpy(szTransferText, text, std::strlen(text) + 1);
    if (!bTransferingFile)
        return;
    // Set only when the line is on display, so showWholeCount compares with what was really shown.
    shownBytes = lTransferFileBytes;
    if (szTransferText && *szTransferText)
        HTGetUpcalls().showProgress(szTransferText);
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

int HTCopy(int file_number, HTStream* sink) {
    HTInitInput(file_number);
    if (!input_buffer)
        return -1;
    int status = copyBlocks(file_number, sink, input_buffer, INPUT_BUFFER_SIZE);
    if (status < 0)
        Trace("HTFormat: Read error, read returns %d\r\n", status);
    return status;
}

// Reads in blocks of the caller's size. When that block cannot be allocated, the copy falls back
// to the shared buffer and its own size.
int HTCopyBlocks(int file_number, HTStream* sink, int block_size) {
    auto* block =
        static_cast<char*>(WinMalloc(static_cast<DWORD>(block_size), "htformat", __LINE__));
    if (!block) {
        HTInitInput(file_number);
        return input_buffer ? copyBlocks(file_number, sink, input_buffer, INPUT_BUFFER_SIZE) : -1;
    }
    int status = copyBlocks(file_number, sink, block, block_size);
    WinFree(block);
    return status;
}

int HTCopyNoCR(int file_number, HTStream* sink) {
    const HTStreamClass targetClass = *sink->isa;
    HTInitInput(file_number);
    for (;;) {
        int c = HTGetChararcter();
        // A normal end, a stop and a read error all arrive as this one value; HTInputError tells
        // them apart.
        if (c == HT_END_OF_INPUT)
            return HTInputError();
        targetClass.put_character(sink, c);
    }
}

// In these formats a carriage return is data. HTCopyNoCR would drop it and damage the file, so
// HTParseSocket uses HTCopy for them.
bool HTIsBinary(HTFormat format) {
    const char* name = HTAtom_name(format);
    return format == HTAtom_for("application/binary") || std::strstr(name, "image/") ||
           std::strstr(name, "video/") || std::strstr(name, "audio/");
}

int HTParseSocket(HTFormat format_in, HTFormat format_out, HTParentAnchor* anchor, int file_number,
                  HTStream* sink) {
    HTStream* stream = HTStreamStack(format_in, format_out, sink, anchor);
    if (!stream) {
        char text[1024];
        wsprintf(text, "Sorry, can't convert from %ls to %ls.", HTAtom_name(format_in),
                 HTAtom_name(format_out));
        Trace("HTFormat: %ls\r\n", text);
        return HTLoadError(sink, 501, text);
    }
    // Data bound for the caller's own sink is copied byte for byte.
    int status = (stream == sink || HTIsBinary(format_in)) ? HTCopy(file_number, stream)
                                                           : HTCopyNoCR(file_number, stream);
    // Done after a failed copy too, so the part that arrived is finished and the stream is not
    // leaked.
    stream->isa->end_document(stream);
    stream->isa->free(stream);
    return status < 0 ? status : HT_DOCUMENT_LOADED;
}

// Leaves the module as it was at the start: with the table null, the next HTStreamStack that needs
// it runs HTFormatInit again.
void HTFormatCleanup() {
    HTClearInputStop();
    WinFree(input_buffer);
    input_buffer = input_pointer = input_limit = nullptr;
    if (HTPresentations) {
        while (auto* row = static_cast<HTPresentation*>(HTList_removeFirstObject(HTPresentations)))
            freeRow(row);
        HTList_delete(HTPresentations);
        HTPresentations = nullptr;
    }
    freeRow(default_presentation);
    default_presentation = nullptr;
}
