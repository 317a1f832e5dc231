// The large pages the benchmarks build: a real documentation set and a
// generated page with every element, and the build of a page into a document.
#pragma once

#include <cstddef>
#include <string>

class CWinveltrDoc;

namespace pages {

// The English Debian reference, repeated until it reaches `size` bytes; empty
// when the package is not installed.
std::string documentation(std::size_t size);
// A page with every element the tables know, repeated to `size` bytes.
std::string generated(std::size_t size);
// Builds `bytes` as an HTML page fetched from `address` into a new document
// of the cache, and returns it.
CWinveltrDoc* build(const std::string& bytes, const char* address);

} // namespace pages
