// The access manager: the one entry through which every document is fetched,
// the protocol table, the transfer-status values and keyword searches.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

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

// The address a load of one scheme goes on with, made from the address given.
using HTAddressRule = std::string (*)(const char* address);

struct _HTProtocol {
    const char* name;
    HTLoadRoutine load;
    HTStream* (*saveStream)(HTParentAnchor* anchor);
    // Null: the user information of the address is dropped whole.
    HTAddressRule addressForLoad = nullptr;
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
// rather than wrap. The character reader counts every byte through it.
inline void HTCountTransferBytes(long long n) {
    constexpr long long most = 0x7FFFFFFF;
    long long sum = static_cast<long long>(lTransferFileBytes) + (n > 0 ? n : 0);
    lTransferFileBytes = static_cast<LONG>(sum < most ? sum : most);
}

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
// An address made ready for its load by the rule of its scheme's protocol
// record, once: only HTAddressForLoad makes one, and the loads that take one
// never apply the rule again.
class HTLoadAddress {
  public:
    const char* c_str() const { return text_.c_str(); }
    const std::string& str() const { return text_; }
    // Its first `n` bytes (the address without its fragment): what the rule
    // took out stays out.
    HTLoadAddress left(std::size_t n) const { return HTLoadAddress(text_.substr(0, n)); }

  private:
    explicit HTLoadAddress(std::string text) : text_(std::move(text)) {}
    friend HTLoadAddress HTAddressForLoad(const char* address);
    std::string text_;
};

// The address a load goes on with, no secret left in it, before it can reach
// the anchor, the history or the hotlist: the rule of the record of its
// scheme (by default its user information dropped whole); an address of a
// scheme without a record stays as it is, since nothing loads it.
HTLoadAddress HTAddressForLoad(const char* address);
// The user information of an address with an authority dropped whole
// ("http://a:b@h/" gives "http://h/"); any other address as it is.
std::string HTWithoutUserInformation(const char* address);
// The address as it is, for a scheme whose load routine reads the user
// information itself.
std::string HTAddressAsGiven(const char* address);
// Both apply the address rule and go on as the forms below.
int HTLoadAbsolute(const char* addr, int bOverrideType, const char* szType);
int HTLoadToStream(const char* addr, int filter, HTStream* sink);
int HTLoadAbsolute(const HTLoadAddress& addr, int bOverrideType, const char* szType);
int HTLoadToStream(const HTLoadAddress& addr, int filter, HTStream* sink);
int HTLoadRelative(const char* relative_name, HTParentAnchor* here);
int HTSearch(const char* keywords, HTParentAnchor* here);
// Empties the protocol table at exit.
void HTAccessCleanup();
