// Load to Disk of one large file through the access library (HTLoadToStream
// into a file-writer stream) against `curl -o` of the same file from the same
// server, in one run: what the benchmarks of each protocol share. A program
// puts the file where its server serves it and starts the server; this runs
// both benchmarks and prints the throughput of both, their ratio, and what
// memory the library's load held.
#pragma once

#include <string>

namespace loadtodisk {

// The size of the file each round fetches.
constexpr long long kFileBytes = 200LL * 1024 * 1024;

// Hands the command line to the benchmark library, with the repetitions of
// the two benchmarks interleaved.
void initialize(int argc, char** argv);
// Writes kFileBytes of pseudo-random bytes to `path`, in pieces so that making
// the file does not count towards this process's memory; false unless the
// whole file is there.
bool writeFile(const std::string& path);
// Runs both benchmarks on `url`, then prints their figures, naming `server`
// and captioning curl's line `curlCaption`. Returns the program's exit
// status: 1 when a benchmark failed.
int runAndReport(const std::string& url, const char* server, const char* curlCaption);

} // namespace loadtodisk
