// The access manager: the one entry through which every document is fetched,
// the protocol table, the transfer-status values and keyword searches.
#pragma once

#include <string>

#include "library/htanchor.h"
#include "library/htatom.h"
#include "library/htstream.h"
#include "platform/kernel/types.h"

constexpr int HT_DOCUMENT_LOADED = 29999;
constexpr int HT_DOCUMENT_EMPTY = -9999;
constexpr int HT_NO_PROTOCOL = -10;
constexpr int HT_FORBIDDEN_BY_RULE = -11;
// A load asked for while another runs is refused with this status.
constexpr int HT_LOAD_REENTRANT = -12;
// A load ended by HTCancelTransfer, or refused after HTRefuseLoads.
constexpr int HT_LOAD_CANCELLED = -13;
// A page that would pass the memory limit ends its load with this status.
constexpr int HT_MEMORY_LIMIT = -14;

constexpr int TRANSFER_INLINE_IMAGE = 1;
constexpr int TRANSFER_FILE_NAME_SIZE = 80;
constexpr int TRANSFER_TEXT_SIZE = 256;

using HTLoadRoutine = int (*)(const char* addr, HTParentAnchor* anchor, HTFormat format_out,
                              HTStream* sink, int bOverrideType, const char* szType);

struct _HTProtocol {
    const char* name;
    HTLoadRoutine load;
    HTStream* (*saveStream)(HTParentAnchor* anchor);
};
using HTProtocol = _HTProtocol;

// The transfer-status values. The two texts point at buffers of 80 and 256
// bytes: the library's own until the view hands over its buffers.
extern int bTransferingFile;
extern LONG lTransferFileBytes;
extern LONG lTransferFileSize;
extern int iTransferFileType;
extern char* szTransferFileName;
extern char* szTransferText;

// Adds `n` to lTransferFileBytes, which holds at the largest 32-bit count
// rather than wrap.
void HTCountTransferBytes(long long n);

// Points the two texts back at the library's own buffers (the view's go with it).
void HTResetTransferBuffers();

extern HTFormat HTOutputFormat;
extern HTStream* HTOutputStream;

int HTRegisterProtocol(const HTProtocol* protocol);
void HTAccessInit();
// 1 while a load is inside its protocol's load routine.
int HTLoadInProgress();
// Ends the load in progress as a failed one (the user left it, or its data
// could not be kept): the blocking call in progress is cancelled and the
// input reads nothing more. No failure box is shown for it.
void HTCancelTransfer();
// As HTCancelTransfer, and every later load is refused: the program ends.
void HTRefuseLoads();
// 1 from HTCancelTransfer until the end of the load in progress.
int HTTransferCancelled();
// 1 once HTRefuseLoads has been called (until the clean-up at exit).
int HTLoadsRefused();

int get_physical(const char* addr, HTParentAnchor* anchor);
int HTLoad(const char* addr, HTParentAnchor* anchor, HTFormat format_out, HTStream* sink,
           int bOverrideType, const char* szType);
int HTLoadDocument(const char* full_address, HTParentAnchor* anchor, HTFormat format_out,
                   HTStream* sink, int bOverrideType, const char* szType);
// The address a load goes on with, no secret left in it: a password written in
// an ftp or file address is kept for the login (HTFTPKeepPassword) and dropped;
// HTTP and Gopher never send user information, so theirs is dropped whole,
// before it can reach the anchor, the history or the hotlist.
std::string HTAddressForLoad(const char* address);
int HTLoadAbsolute(const char* addr, int bOverrideType, const char* szType);
int HTLoadToStream(const char* addr, int filter, HTStream* sink);
int HTLoadRelative(const char* relative_name, HTParentAnchor* here);
int HTSearch(const char* keywords, HTParentAnchor* here);
// Empties the protocol table at exit.
void HTAccessCleanup();
