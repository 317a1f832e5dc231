/*
 * Times one download done two ways, by the library's HTLoadToStream into a file stream and by a
 * spawned curl process, and prints the ratio of their median rates. runAndReport stores the
 * address and scratch directory that both benchmark functions read, installs the progress upcall
 * that samples memory, and runs the registered benchmarks through a reporter that picks out the
 * medians. The command line has to pass through initialize before that. writeFile makes the file
 * to be served, and both loops hold each result against its size.
 */
#include "load_to_disk.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "library/htaccess.h"
#include "library/htfwrite.h"
#include "library/htupcall.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "servers.h"

extern char** environ;

namespace loadtodisk {

namespace {

std::string address;
std::string scratch;
DWORD heldAtStart = 0;
DWORD heldPeak = 0;

// Runs as the showProgress upcall, so memory taken and given back between two progress reports
// goes unseen.
void sampleHeld(const char*) {
    heldPeak = std::max(heldPeak, platform::HeldBytes());
}

// A failed stat gives -1, which no expected size equals, so a missing file fails the same
// comparison as a short one.
long long sizeOf(const std::string& path) {
    struct ::stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Both start each round on a new file with nothing left to write out:
// otherwise the last round's writing-back lands in this one's time.
void fresh(benchmark::State& state, const std::string& path) {
    state.PauseTiming();
    std::remove(path.c_str());
    ::sync();
    state.ResumeTiming();
}

// A high-water mark for the whole process, in kilobytes on Linux. It never falls, so the growth
// counter reads 0 when an earlier run already went as high.
long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_Veltra(benchmark::State& state) {
    std::string out = scratch + "/veltra.bin";
    // Each repetition enters here again, so the summary in runAndReport shows the last one. The
    // peak starts level with the start value and only rises, which keeps the unsigned subtraction
    // from wrapping.
    heldAtStart = heldPeak = platform::HeldBytes();
    long rssBefore = peakRssKb();
    for (auto _ : state) {
        fresh(state, out);
        HFILE fp = _lcreat(out.c_str(), 0);
        int ok = HTLoadToStream(address.c_str(), 0, HTFWriter_new(fp));
        _lclose(fp);
        if (!ok || sizeOf(out) != kFileBytes) {
            state.SkipWithError("the load did not deliver the whole file");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    state.counters["held_peak_KB"] = static_cast<double>(heldPeak - heldAtStart) / 1024.0;
    state.counters["rss_growth_KB"] = static_cast<double>(peakRssKb() - rssBefore);
}

void BM_Curl(benchmark::State& state) {
    std::string out = scratch + "/curl.bin";
    for (auto _ : state) {
        fresh(state, out);
        // argv points into these strings, so args must not change or go away before the spawn.
        std::vector<std::string> args = {"curl", "-s", "-o", out, address};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid;
        int status = -1;
        // The order matters: pid is valid only after a successful spawn, and a status of 0 means a
        // normal exit with code 0, so death by a signal fails too.
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || status != 0 || sizeOf(out) != kFileBytes) {
            state.SkipWithError("curl did not fetch the whole file");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

// Repetitions run interleaved (see initialize), and the ratio compares medians.
BENCHMARK(BM_Curl)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();
// Real time makes the rate include waiting on the server and, for curl, work done in the child,
// which this process's CPU time would miss.
BENCHMARK(BM_Veltra)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// Keeps the median bytes per second of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Aggregate &&
                r.aggregate_name == "median")
                rate[r.run_name.function_name] = r.counters.at("bytes_per_second");
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rate;
};

} // namespace

void initialize(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    // Placed ahead of the user's own flags, right after the program name, so argv must hold at
    // least that name.
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
}

bool writeFile(const std::string& path) {
    std::string block(1 << 20, '\0');
    unsigned x = 1;
    FILE* f = std::fopen(path.c_str(), "wb");
    // Whole blocks are written, so kFileBytes has to be a multiple of 1 MB: here 200 blocks.
    // Failed writes show up in the size check at the end.
    for (long long done = 0; f && done < kFileBytes; done += block.size()) {
        for (char& c : block)
            c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
        std::fwrite(block.data(), 1, block.size(), f);
    }
    if (f)
        std::fclose(f);
    return sizeOf(path) == kFileBytes;
}

int runAndReport(const std::string& url, const char* server, const char* curlCaption) {
    TempDir dir;
    address = url;
    scratch = dir.path();
    HTUpcalls u{};
    u.showProgress = sampleHeld;
    HTSetUpcalls(u);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // A benchmark that reported no median has no entry, and the lookup then yields 0, which the
    // test below treats as failure.
    double curl = reporter.rate["BM_Curl"];
    double ours = reporter.rate["BM_Veltra"];
    if (curl <= 0 || ours <= 0) {
        std::fprintf(stderr, "a benchmark failed\n");
        return 1;
    }
    constexpr double MB = 1024.0 * 1024.0;
    const std::string curlLabel = std::string(curlCaption) + ":";
    std::printf("\nLoad to Disk of %lld MB from %s on 127.0.0.1:\n", kFileBytes / (1 << 20),
                server);
    std::printf("  %-16s%8.1f MB/s (median)\n", curlLabel.c_str(), curl / MB);
    std::printf("  HTLoadToStream: %8.1f MB/s (median)\n", ours / MB);
    std::printf("  ratio:          %8.3f (target 0.9 or more)\n", ours / curl);
    std::printf("  library memory held during a load: %.1f KB above the start "
                "(GetFreeSpace count); peak RSS %ld KB\n",
                (heldPeak - heldAtStart) / 1024.0, peakRssKb());
    return 0;
}

} // namespace loadtodisk
