// Sockets for tests: what runs while a call waits, how long it may wait, and
// the descriptors behind socket numbers for tests that play the peer.
#pragma once

#include <functional>

#include "platform/winsock/winsock.h"

namespace platform {

// Runs while a socket call waits; the default dispatches pending Qt events.
// Returns the previous hook.
std::function<void()> SetBlockingHook(std::function<void()> hook);
// The no-progress period: how long one call may wait without progress, and
// how long a socket may take to receive 1 KB, before its calls fail with
// WSAETIMEDOUT (60 s unless a test shortens it); 0 waits for ever.
void SetSocketTimeout(int milliseconds);
// The descriptor behind a socket number, or -1.
int SocketDescriptor(winsock::SOCKET s);
// Makes a connected socket number from a descriptor the caller made (a socket
// pair); INVALID_SOCKET when the table is full.
winsock::SOCKET AdoptSocket(int fd);

} // namespace platform
