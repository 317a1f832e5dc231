// The mail client: one blocking SMTP dialogue over one connection to the
// relay named by "SMTP_Server" of section "Services", which delivers one
// message to the developers' mailbox.
#pragma once

#include "platform/base/cstring.h"

// A reply line and its terminating zero.
constexpr int kMailLineSize = 256;

// Writes the whole string to `s` (a socket plus 10, or a file handle of 10 or
// less), repeating partial writes; stops at the first write that writes
// nothing or fails. 0 when all of it was written, -1 otherwise.
int netWriteString(int s, const char* string);
// Reads one line into `buffer` (kMailLineSize bytes): bytes up to and with
// its line feed, or the first 255 of a longer line. Returns its length, 0
// when the connection ended or failed before the line began.
int netReadLine(int s, char* buffer);
// Reads one whole reply: its lines up to the last one, whose code is not
// followed by '-' (the rest of a line longer than 255 bytes is passed over).
// The last line (as much as `buffer` holds) stays in `buffer`. Returns the
// reply's code, or -1 when the reply ends without a line that begins with a
// number (leading blanks skipped).
int netReadReply(int s, char* buffer);

// Sends `text` from `our_user` at host `our_machine` to `dest_address` with
// `subject`. 0 once the relay has accepted the message; -1 otherwise, with
// the reason in `errmsg` when it is not null. Nothing is sent when an address
// holds CR, LF, '<' or '>', or the subject CR or LF. A relay that stalls (one
// no-progress period of the sockets) or fails while it greets ends the
// dialogue there.
int domail(const char* our_machine, const char* our_user, const char* dest_address,
           const char* subject, const char* text, CString* errmsg);

// Ends the send that runs (called while its socket calls wait): its blocking
// call fails at once and so does every later call of the dialogue, so domail
// returns -1. Does nothing when no send runs.
void CancelMail();
// True when the last send was ended by CancelMail.
bool MailCancelled();

// The recipient: "Recipient" of section "Mail"; without one, the user's own
// address ("E-mail" of "Main"), and without that, `sender`.
CString MailRecipient(const char* sender);
