// Decoding GIF files: the inline image stream and its decoder, against
// giflib's DGifSlurp on the same bytes. The inputs are the GIF files that
// Debian's Tk and Qt packages ship, and large generated images, interlaced
// and not, made with the tests' GIF writer. Prints Mpixel/s of both (the
// pixels of every frame, which both decoders read through) and their ratio,
// after checking that both give the same first frame.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/view/gif_writer.h"
#include "view/image.h"

namespace {

namespace gw = gifwriter;

struct Input {
    std::string name;
    std::string bytes;
    long long pixels = 0; // of every frame
};

// The benchmarks hold pointers to elements of this vector, so nothing may be added once main has
// begun to collect them.
std::vector<Input>& inputs() {
    static std::vector<Input> v;
    return v;
}

// Keyed by the registered benchmark name, such as "veltra/shaded", which main builds again when it
// prints the table.
std::map<std::string, double>& rates() {
    static std::map<std::string, double> r;
    return r;
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Reader {
    const std::string* bytes;
    std::size_t at;
};

// Gives giflib the next n bytes, or fewer at the end: with 10 bytes in all and 8 read, a request
// for 4 returns 2. The position never passes the size, so the unsigned subtraction cannot wrap.
int readBytes(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<Reader*>(gif->UserData);
    std::size_t k = std::min(static_cast<std::size_t>(n), r->bytes->size() - r->at);
    std::memcpy(out, r->bytes->data() + r->at, k);
    r->at += k;
    return static_cast<int>(k);
}

// Opens and slurps the file; null when giflib cannot.
GifFileType* slurp(const std::string& bytes) {
    Reader r{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&r, readBytes, &error);
    if (!gif)
        return nullptr;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return nullptr;
    }
    // The reader is a local of this function, so the pointer to it is cleared before the handle
    // outlives it. DGifSlurp has already read all the frames, and callers only look at them and
    // close the handle.
    gif->UserData = nullptr;
    return gif;
}

// Sends the whole file through the stream as one block, then ends and frees the stream. The
// picture is not returned: callers find it in the global tmpImage.
void decodeVeltra(const std::string& bytes) {
    HTStream* s = GIFtoInline(nullptr, nullptr, nullptr);
    s->isa->put_block(s, bytes.data(), static_cast<int>(bytes.size()));
    s->isa->end_document(s);
    s->isa->free(s);
}

// Both decoders give the same first frame; the pixel count of every frame.
bool check(Input& in) {
    GifFileType* gif = slurp(in.bytes);
    if (!gif || gif->ImageCount < 1) {
        std::fprintf(stderr, "%s: giflib cannot read it\n", in.name.c_str());
        return false;
    }
    in.pixels = 0;
    // Adds up the frame areas, so two frames of 100 by 50 count as 10,000 pixels. The cast comes
    // before the multiplication to keep the product in 64 bits.
    for (int i = 0; i < gif->ImageCount; ++i)
        in.pixels += static_cast<long long>(gif->SavedImages[i].ImageDesc.Width) *
                     gif->SavedImages[i].ImageDesc.Height;
    const SavedImage& first = gif->SavedImages[0];
    const int w = first.ImageDesc.Width;
    const int h = first.ImageDesc.Height;
    decodeVeltra(in.bytes);
    // With no image, or one of another size, this is false and the row loop below does not run, so
    // tmpImage is not read out of range.
    bool same = tmpImage && tmpImage->width == w && tmpImage->height == h;
    // Rows in tmpImage are padded to a multiple of 4 bytes: a width of 5 gives a stride of 8, and
    // a width of 8 stays 8.
    const int stride = (w + 3) & ~3;
    // tmpImage stores its rows bottom up and giflib top down, so with a height of 3, row 0 of
    // giflib is compared with row 2. Only w bytes are compared, which leaves out the padding.
    // These are colour indices; the colour tables are not compared.
    for (int y = 0; same && y < h; ++y)
        same = std::memcmp(tmpImage->data + static_cast<std::size_t>(h - 1 - y) * stride,
                           first.RasterBits + static_cast<std::size_t>(y) * w,
                           static_cast<std::size_t>(w)) == 0;
    int error = 0;
    // Closing frees the saved images that `first` refers to, so it has to come after the
    // comparison.
    DGifCloseFile(gif, &error);
    ImageCleanup();
    if (!same)
        std::fprintf(stderr, "%s: the decoders disagree\n", in.name.c_str());
    return same;
}

void Veltra(benchmark::State& state, const Input* in) {
    for (auto _ : state) {
        decodeVeltra(in->bytes);
        benchmark::DoNotOptimize(tmpImage);
    }
    ImageCleanup();
    // The counter is total megapixels, which kIsRate divides by the measured time. A picture of
    // 2048 by 1536 decoded 100 times is about 314.6 megapixels, and in half a second that gives
    // about 629 Mpixel/s.
    state.counters["Mpixel/s"] = benchmark::Counter(
        static_cast<double>(in->pixels) * static_cast<double>(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate);
}

void Giflib(benchmark::State& state, const Input* in) {
    for (auto _ : state) {
        // Opening and closing are timed along with the decoding. The handle is not tested because
        // main registers only inputs that slurp has already read in check.
        GifFileType* gif = slurp(in->bytes);
        benchmark::DoNotOptimize(gif);
        int error = 0;
        DGifCloseFile(gif, &error);
    }
    state.counters["Mpixel/s"] = benchmark::Counter(
        static_cast<double>(in->pixels) * static_cast<double>(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate);
}

// A photograph-like picture: smooth shades with some noise.
std::vector<std::uint8_t> shaded(int w, int h) {
    // The fixed seed gives the same noise, and so the same file, on every run.
    std::mt19937 rng(11);
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The largest terms at the generated size are 159, 89 and 5, a sum of 253, so the
            // value fits a byte and the mask changes nothing.
            int v = (x * 160 / w) + (y * 90 / h) + static_cast<int>(rng() % 6);
            p[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(v & 0xFF);
        }
    return p;
}

// A drawing: flat areas, stripes and a few shapes in 16 colours.
std::vector<std::uint8_t> drawing(int w, int h) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The background uses 0 to 3, the disc 4 to 6 and the stripes 15. Later tests
            // overwrite earlier ones, so the stripes also cross the disc. All values fit in 4
            // bits, as the code size of 4 in addGenerated requires.
            int v = ((x / 64) + (y / 48)) % 4;
            int dx = x - w / 2, dy = y - h / 2;
            if (dx * dx + dy * dy < (h / 3) * (h / 3))
                v = 4 + ((x + y) / 16) % 3;
            if (y % 100 < 3)
                v = 15;
            p[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(v);
        }
    return p;
}

std::vector<gw::Rgb> greys() {
    std::vector<gw::Rgb> g;
    // Blue runs against red and green, so entry 10 is (10, 10, 245).
    for (int i = 0; i < 256; ++i)
        g.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                     static_cast<std::uint8_t>(255 - i)});
    return g;
}

void addGenerated() {
    const int w = 2048, h = 1536;
    const auto table = greys();
    for (bool interlace : {false, true}) {
        gw::ImageOptions opt;
        opt.interlace = interlace;
        opt.minCodeSize = 8;
        // The semicolon at the end is the GIF trailer byte.
        inputs().push_back(
            {std::string("shaded") + (interlace ? "-interlaced" : ""),
             gw::header("89a", w, h, &table, 7) + gw::image(w, h, shaded(w, h), opt) + ";"});
        opt.minCodeSize = 4;
        inputs().push_back(
            {std::string("drawing") + (interlace ? "-interlaced" : ""),
             gw::header("89a", w, h, &table, 3) + gw::image(w, h, drawing(w, h), opt) + ";"});
    }
}

void addShipped() {
    std::vector<std::filesystem::path> files;
    for (const char* dir :
         {"/usr/share/tcltk/tk8.6/images", "/usr/share/qt6/doc/global/template/images"})
        if (std::filesystem::exists(dir))
            for (const auto& e : std::filesystem::directory_iterator(dir))
                if (e.path().extension() == ".gif")
                    files.push_back(e.path());
    // Directory iteration has no fixed order, so sorting keeps the order of the runs and of the
    // table stable.
    std::sort(files.begin(), files.end());
    if (files.empty())
        std::fprintf(stderr, "no shipped GIF files (install libtk8.6 and qt6-base-dev)\n");
    for (const auto& f : files)
        inputs().push_back({f.filename().string(), readFile(f)});
}

class Collector : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto it = r.counters.find("Mpixel/s");
            // The name here is the one given at registration, without the minimum time that the
            // console output appends, so it matches the keys main looks up.
            if (it != r.counters.end())
                rates()[r.run_name.function_name] = it->second;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    // Both calls must finish before the loop below takes addresses, because a growing vector moves
    // its elements.
    addShipped();
    addGenerated();
    std::vector<const Input*> checked;
    for (Input& in : inputs())
        if (check(in))
            checked.push_back(&in);
    for (const Input* in : checked) {
        benchmark::RegisterBenchmark(("veltra/" + in->name).c_str(), Veltra, in)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.3);
        benchmark::RegisterBenchmark(("giflib/" + in->name).c_str(), Giflib, in)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.3);
    }
    benchmark::Initialize(&argc, argv);
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-24s %10s %9s %13s %13s %7s\n", "input", "bytes", "pixels", "veltra Mpx/s",
                "giflib Mpx/s", "ratio");
    for (const Input* in : checked) {
        double v = rates()["veltra/" + in->name];
        double g = rates()["giflib/" + in->name];
        // A benchmark that did not run, for instance because of a filter, reads as 0 from the map.
        // Skipping the row avoids dividing by it.
        if (!g)
            continue;
        std::printf("%-24s %10zu %9lld %13.1f %13.1f %7.2f\n", in->name.c_str(), in->bytes.size(),
                    in->pixels, v, g, v / g);
    }
    benchmark::Shutdown();
    // An input that failed the check is left out of the timing, but it still makes the exit status
    // 1.
    return checked.size() == inputs().size() ? 0 : 1;
}
