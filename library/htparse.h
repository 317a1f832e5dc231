// Splitting addresses into their parts and resolving them against a base.
#pragma once

#include <string>

constexpr int WANT_ACCESS = 16;
constexpr int WANT_HOST = 8;
constexpr int WANT_PATH = 4;
constexpr int WANT_ANCHOR = 2;
constexpr int WANT_PUNCTUATION = 1;

// A new text (the caller frees it with WinFree) holding the parts of aName
// named by `wanted`, read as a reference against relatedName: the parts it
// lacks come from there, a relative path is merged with relatedName's, and
// "." and ".." segments leave the path (never the query or the fragment).
char* HTParse(const char* aName, const char* relatedName, int wanted);
// The parts of `address` named by `wanted`, as HTParse gives them with no
// related address; empty when there is no room to make them.
std::string HTParseParts(const char* address, int wanted);
// The host of an address with its port: what follows the last "@" of its
// host part; empty when it has none.
std::string HTParseHost(const char* address);
// Removes "." and ".." segments of the path in place; the query and the
// fragment stay as they are.
void HTSimplify(char* filename);
// Cuts blanks, tabs and newlines off the end in place; returns the first
// character that is none of them.
char* HTStrip(char* s);

// Appends byte `c` to `out` as an address escape: "%" and two capital
// hexadecimal digits.
void HTAppendEscaped(std::string& out, unsigned char c);

// The address as it may be shown or traced: user information keeps only a
// user name that stood before a password ("user:password@" becomes "user@"),
// and user information without a colon ("token@") goes.
std::string HTWithoutPassword(const char* address);
// The address as a trace line may carry it: without its password, and with
// its control characters escaped.
std::string HTTraceAddress(const char* address);
