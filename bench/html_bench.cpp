// Parsing and building a large page: the SGML parser, the HTML stream and the
// builder into a document, against libxml2's HTML parser building its tree
// from the same bytes. Prints MB/s of both, their ratio, and the memory each
// holds for the page.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xmlmemory.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

#include "document/doclist.h"
#include "document/htext.h"
#include "pages.h"
#include "platform/kernel/memory.h"

namespace {

std::map<std::string, std::string>& inputs() {
    static std::map<std::string, std::string> m;
    return m;
}

// The two fields are filled from different places: the benchmark functions store the bytes, and
// Collector stores the speed when the run is reported.
struct Result {
    double mbPerSecond = 0;
    long long bytesHeld = 0;
};
std::map<std::string, Result>& results() {
    static std::map<std::string, Result> r;
    return r;
}

// libxml2's memory is counted through a small header in front of each block.
long long xmlHeld = 0, xmlPeak = 0;
// Larger than the size it stores, so that the pointer handed out keeps the 16-byte alignment
// malloc gives on common 64-bit systems.
constexpr std::size_t kHeader = 16;
// A request for 100 bytes allocates 116, records 100 in front and returns the address 16 bytes in.
// The counts cover what libxml2 asked for, not the headers.
void* countMalloc(std::size_t n) {
    auto* p = static_cast<char*>(std::malloc(n + kHeader));
    if (!p)
        return nullptr;
    *reinterpret_cast<std::size_t*>(p) = n;
    xmlHeld += static_cast<long long>(n);
    xmlPeak = std::max(xmlPeak, xmlHeld);
    return p + kHeader;
}
// Steps back to the header to find the size, so it may only be given pointers that came from these
// counting functions.
void countFree(void* q) {
    if (!q)
        return;
    char* p = static_cast<char*>(q) - kHeader;
    xmlHeld -= static_cast<long long>(*reinterpret_cast<std::size_t*>(p));
    std::free(p);
}
// The old size is read first, because the old block may be gone after realloc. Growing from 100 to
// 150 adds 50 to the count. On failure the old block and the counts stay as they were, and a null
// pointer acts as a plain allocation.
void* countRealloc(void* q, std::size_t n) {
    if (!q)
        return countMalloc(n);
    char* p = static_cast<char*>(q) - kHeader;
    std::size_t old = *reinterpret_cast<std::size_t*>(p);
    auto* r = static_cast<char*>(std::realloc(p, n + kHeader));
    if (!r)
        return nullptr;
    *reinterpret_cast<std::size_t*>(r) = n;
    xmlHeld += static_cast<long long>(n) - static_cast<long long>(old);
    xmlPeak = std::max(xmlPeak, xmlHeld);
    return r + kHeader;
}
char* countStrdup(const char* s) {
    std::size_t n = std::strlen(s) + 1;
    char* p = static_cast<char*>(countMalloc(n));
    if (p)
        std::memcpy(p, s, n);
    return p;
}

// The depth limit lifted: HTML_PARSE_HUGE, which this libxml2's HTML parser
// takes under its XML name.
constexpr int kXmlOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                            HTML_PARSE_NONET | XML_PARSE_HUGE;

htmlDocPtr readWithLibxml2(const std::string& bytes) {
    return htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "page.html", "ISO-8859-1",
                          kXmlOptions);
}

// Elements named `name` in the tree, and start tags of that name in the bytes.
long elementsNamed(xmlNodePtr node, const char* name) {
    long n = 0;
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE &&
            strcasecmp(reinterpret_cast<const char*>(node->name), name) == 0)
            ++n;
        n += elementsNamed(node->children, name);
    }
    return n;
}
long startTags(const std::string& bytes, const char* name) {
    std::string tag = std::string("<") + name;
    long n = 0;
    for (std::size_t at = 0; (at = bytes.find(tag, at)) != std::string::npos; at += tag.size()) {
        // The character after the tag tells names apart: "<P>" and "<P " count for "P", while
        // "<PRE>" does not. A tag cut off by the end of the bytes sees '\0' and is not counted.
        // The search is case-sensitive, unlike elementsNamed.
        char after = at + tag.size() < bytes.size() ? bytes[at + tag.size()] : '\0';
        if (after == '>' || after == ' ')
            ++n;
    }
    return n;
}

// Whether libxml2 took the whole page: every paragraph of the bytes is in its
// tree (without its depth limit lifted it stops at the 256th open element).
bool libxml2TakesItAll(const std::string& bytes) {
    htmlDocPtr doc = readWithLibxml2(bytes);
    if (!doc)
        return false;
    long tags = startTags(bytes, "P");
    long found = elementsNamed(xmlDocGetRootElement(doc), "p");
    std::printf("libxml2 keeps %ld of the page's %ld <P> elements\n", found, tags);
    xmlFreeDoc(doc);
    // A page without any such tag would match 0 with 0 and prove nothing, so it counts as a
    // failure.
    return tags > 0 && found == tags;
}

void Veltra(benchmark::State& state, const char* input) {
    const std::string& bytes = inputs()[input];
    long long held = 0;
    for (auto _ : state) {
        MakeDocListEmpty();
        // Read after the list is emptied, so that the page from the previous round is not part of
        // the difference. The value kept is that of the last round.
        long long before = platform::HeldBytes();
        pages::build(bytes, "http://bench/page.html");
        held = static_cast<long long>(platform::HeldBytes()) - before;
    }
    MakeDocListEmpty();
    // This makes the library produce the bytes_per_second counter that Collector picks up.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    results()[std::string("veltra/") + input].bytesHeld = held;
}

void Libxml2(benchmark::State& state, const char* input) {
    const std::string& bytes = inputs()[input];
    for (auto _ : state) {
        // Starting from zero leaves out what the library held before the parse. The figure
        // reported is the peak during the parse, whereas Veltra reports what is held once the page
        // is built.
        xmlPeak = xmlHeld = 0;
        htmlDocPtr doc = readWithLibxml2(bytes);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    results()[std::string("libxml2/") + input].bytesHeld = xmlPeak;
}

class Collector : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            std::string name = r.benchmark_name();
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end())
                results()[name.substr(0, name.find('/', name.find('/') + 1))].mbPerSecond =
                    it->second / 1e6;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    InstallDocumentBuilder();
    // Must come before libxml2 allocates anything. A block obtained from plain malloc and later
    // passed to countFree would have no header to step back to.
    xmlMemSetup(countFree, countMalloc, countRealloc, countStrdup);
    xmlInitParser();
    std::size_t size = 5u * 1024 * 1024 + 1;
    inputs()["documentation"] = pages::documentation(size);
    inputs()["generated"] = pages::generated(size);
    // Keep the cache from evicting during a build.
    for (const char* input : {"documentation", "generated"}) {
        if (inputs()[input].empty()) {
            std::fprintf(stderr, "no input for %s (install debian-reference-en)\n", input);
            continue;
        }
        // The input name is kept as a bare pointer until the benchmarks run, which works because
        // it points to a string literal.
        benchmark::RegisterBenchmark((std::string("veltra/") + input).c_str(), Veltra, input)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
        benchmark::RegisterBenchmark((std::string("libxml2/") + input).c_str(), Libxml2, input)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    }
    // Checked before any timing, since a parser that stopped early would have done less work and
    // the ratio would mean nothing.
    if (!inputs()["generated"].empty() && !libxml2TakesItAll(inputs()["generated"])) {
        std::fprintf(stderr, "libxml2 did not parse the whole generated page\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-14s %12s %12s %8s %14s %14s\n", "input", "veltra MB/s", "libxml2 MB/s",
                "ratio", "veltra bytes", "libxml2 bytes");
    for (const char* input : {"documentation", "generated"}) {
        // These references stay valid while the next lookup adds an entry, because a std::map does
        // not move its elements.
        const Result& v = results()[std::string("veltra/") + input];
        const Result& x = results()[std::string("libxml2/") + input];
        if (!x.mbPerSecond)
            continue;
        std::printf("%-14s %12.1f %12.1f %8.2f %14lld %14lld\n", input, v.mbPerSecond,
                    x.mbPerSecond, v.mbPerSecond / x.mbPerSecond, v.bytesHeld, x.bytesHeld);
    }
    const Result& v = results()["veltra/generated"];
    const Result& x = results()["libxml2/generated"];
    // The verdict is only printed: 90 against 40 MB/s gives 2.25 and "met", but a missed target
    // still exits with 0. Without a libxml2 speed there is no verdict.
    if (x.mbPerSecond > 0) {
        double r = v.mbPerSecond / x.mbPerSecond;
        std::printf("\ngenerated page, whole: %.2f times libxml2's speed (target 2): %s\n", r,
                    r >= 2 ? "met" : "missed");
    }
    benchmark::Shutdown();
    return 0;
}
