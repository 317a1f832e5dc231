// Laying out and painting a large page in the view, against QTextDocument on
// the same bytes. The full pass lays out the whole page 800 pixels wide and
// paints the first screen of 800 by 600; the plain repaint paints one screen
// scrolled to the middle from the stored positions. QTextDocument takes the
// page with setHtml, lays it out at the same width and draws the same band.
// The plain repaint is timed on the page and on one a quarter as long: its
// cost should not grow with the page.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "document/doclist.h"
#include "document/htext.h"
#include "library/htformat.h"
#include "pages.h"
#include "platform/framework/frame.h"
#include "platform/framework/winapp.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/modal.h"
#include "platform/testing/windows.h"
#include "platform/user/hwnd.h"
#include "platform/user/msgbox.h"
#include "view/image.h"
#include "view/winvevw.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

struct Page {
    std::string bytes;
    QString html;
    CWinveltrDoc* doc = nullptr;
};
std::map<std::string, Page>& pageMap() {
    static std::map<std::string, Page> m;
    return m;
}

CFrameWnd* frame = nullptr;
CWinveltrView* view = nullptr;

CWinveltrDoc& emptyDocument() {
    static CWinveltrDoc doc;
    return doc;
}

// The search bar a main frame shows for a searchable page. The view asks for
// it on every paint and lays the page out again when it changes, so the
// bench keeps its state as the frame does.
int searchBarShown = 0;
int showSearchBar(int show) {
    int was = searchBarShown;
    searchBarShown = show;
    return was;
}

void fullLayout() {
    view->ForceRecalc();
    view->Invalidate(TRUE);
    view->UpdateWindow();
}

// Shows the page in the view with a client area of exactly 800 by 600: the
// frame grows by what the scroll bars take, which the layout decides.
bool show(const Page& page) {
    view->SetDocument(page.doc);
    view->ScrollToPosition(CPoint(0, 0));
    for (int round = 0; round < 4; ++round) {
        fullLayout();
        platform::ProcessPendingMessages();
        CRect client, outer;
        view->GetClientRect(&client);
        if (client.Width() == kWidth && client.Height() == kHeight)
            return page.doc->iDocHeight > 0;
        frame->GetWindowRect(&outer);
        frame->MoveWindow(0, 0, outer.Width() + kWidth - client.Width(),
                          outer.Height() + kHeight - client.Height());
        platform::ProcessPendingMessages();
    }
    return false;
}

// What the full layout made of the page, and whether a plain repaint at the
// middle shows what a full layout shows there.
void describe(const std::string& name, const Page& page) {
    if (!show(page)) {
        std::printf("%-24s the view did not take an 800 by 600 client area\n", name.c_str());
        return;
    }
    long objects = 0;
    for (CHyperTextObj* o = page.doc->GetObjList(); o; o = o->Next())
        ++objects;
    LONG mid = page.doc->iDocHeight / 2;
    view->ScrollToPosition(CPoint(0, mid));
    view->UpdateWindow();
    QImage plain = platform::BackingImage(view).copy();
    fullLayout();
    QImage full = platform::BackingImage(view).copy();
    CSize total = view->GetTotalSize();
    std::printf("%-24s %9zu bytes %8ld objects, page %ld x %d, scrolled to %ld of %ld: "
                "repaint %s the full layout\n",
                name.c_str(), page.bytes.size(), objects, static_cast<long>(total.cx),
                page.doc->iDocHeight, static_cast<long>(view->GetScrollPosition().y),
                static_cast<long>(mid), plain == full ? "matches" : "DIFFERS FROM");
}

std::map<std::string, double>& times() {
    static std::map<std::string, double> t;
    return t;
}

// The first layout of a page just built, whose images have not been tried
// yet; the page is built afresh, untimed, for each run.
void VeltraFirst(benchmark::State& state, const std::string& name) {
    const Page& page = pageMap()[name];
    if (!show(page)) {
        state.SkipWithError("the view did not take an 800 by 600 client area");
        return;
    }
    std::string address = "http://bench/first/" + name + ".html";
    for (auto _ : state) {
        state.PauseTiming();
        CWinveltrDoc* doc = pages::build(page.bytes, address.c_str());
        view->SetDocument(doc);
        view->ScrollToPosition(CPoint(0, 0));
        state.ResumeTiming();
        fullLayout();
        state.PauseTiming();
        view->SetDocument(page.doc);
        SearchAndDestroy(address.c_str(), nullptr);
        state.ResumeTiming();
    }
}

// Growth with the page: building and first laying out a page of `count`
// links, or of `count` nested lists.
std::string growthPage(bool lists, long count) {
    std::string html = "<TITLE>Growth</TITLE>";
    for (long i = 0; i < count; ++i)
        html += lists ? "<UL><LI>item " + std::to_string(i) + "\n"
                      : "<A HREF=\"l" + std::to_string(i) + ".html\">link " + std::to_string(i) +
                            "</A>\n";
    return html;
}

void VeltraGrowth(benchmark::State& state, bool lists, long count) {
    std::string bytes = growthPage(lists, count);
    std::string address =
        std::string("http://bench/growth/") + (lists ? "lists" : "links") + ".html";
    for (auto _ : state) {
        CWinveltrDoc* doc = pages::build(bytes, address.c_str());
        view->SetDocument(doc);
        view->ScrollToPosition(CPoint(0, 0));
        fullLayout();
        state.PauseTiming();
        view->SetDocument(&emptyDocument());
        fullLayout();
        SearchAndDestroy(address.c_str(), nullptr);
        state.ResumeTiming();
    }
}

void VeltraFull(benchmark::State& state, const Page* page) {
    if (!show(*page)) {
        state.SkipWithError("the view did not take an 800 by 600 client area");
        return;
    }
    for (auto _ : state) {
        view->ScrollToPosition(CPoint(0, 0));
        fullLayout();
    }
    state.counters["page_height"] = page->doc->iDocHeight;
}

// The band is at the middle of `at`, the page itself or a shorter page that
// begins as it does.
void VeltraRepaint(benchmark::State& state, const Page* page, const Page* at) {
    if (!show(*page)) {
        state.SkipWithError("the view did not take an 800 by 600 client area");
        return;
    }
    CPoint band(0, at->doc->iDocHeight / 2);
    view->ScrollToPosition(band);
    view->UpdateWindow();
    for (auto _ : state) {
        view->ScrollToPosition(band);
        view->Invalidate(TRUE);
        view->UpdateWindow();
    }
    state.counters["offset"] = view->GetScrollPosition().y;
}

void drawBand(QTextDocument& doc, QImage& image, qreal top) {
    image.fill(Qt::white);
    QPainter p(&image);
    p.translate(0, -top);
    doc.drawContents(&p, QRectF(0, top, kWidth, kHeight));
}

void QtFull(benchmark::State& state, const Page* page) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    qreal height = 0;
    for (auto _ : state) {
        auto doc = std::make_unique<QTextDocument>();
        doc->setHtml(page->html);
        doc->setTextWidth(kWidth);
        height = doc->size().height();
        drawBand(*doc, image, 0);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["page_height"] = height;
}

void QtBand(benchmark::State& state, const Page* page) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QTextDocument doc;
    doc.setHtml(page->html);
    doc.setTextWidth(kWidth);
    qreal top = doc.size().height() / 2;
    for (auto _ : state)
        drawBand(doc, image, top);
    state.counters["offset"] = top;
}

// The layout and first screen of a document already built, for comparing
// the layout alone.
void QtRelayout(benchmark::State& state, const Page* page) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QTextDocument doc;
    doc.setHtml(page->html);
    doc.setTextWidth(kWidth);
    doc.size();
    for (auto _ : state) {
        doc.markContentsDirty(0, doc.characterCount());
        benchmark::DoNotOptimize(doc.size());
        drawBand(doc, image, 0);
    }
}

class Collector : public benchmark::ConsoleReporter {
  public:
    Collector() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred)
                times()[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
};

// The settings the pass reads come from a private folder: the defaults and a
// cache large enough to keep every page. Message boxes are answered, so that
// nothing waits on a modal loop.
std::filesystem::path privateHome() {
    char dir[] = "/tmp/veltra-layout-bench-XXXXXX";
    if (!mkdtemp(dir))
        return {};
    std::ofstream(std::filesystem::path(dir) / "wveltra.ini") << "[Document Caching]\nNumber=20\n";
    platform::SetModalResponder([](const platform::ModalRequest&) { return IDOK; });
    setenv("VELTRA_HOME", dir, 1);
    return dir;
}

double ratio(const std::string& a, const std::string& b) {
    double x = times()[a], y = times()[b];
    return y > 0 ? x / y : 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::filesystem::path home = privateHome();
    platform::EnsureGuiApplication();
    static CWinApp app("wveltra");
    MakeDocListEmpty();
    InstallDocumentBuilder();
    ImageInit();
    SetViewUpcalls({nullptr, nullptr, nullptr, nullptr, showSearchBar, nullptr});

    CWinveltrDoc start;
    frame = new CFrameWnd;
    CCreateContext context;
    context.m_pNewViewClass = [] { return view = new CWinveltrView; };
    context.m_pCurrentDoc = &start;
    if (!frame->Create(nullptr, "Veltra", WS_OVERLAPPEDWINDOW, CRect(0, 0, kWidth, kHeight),
                       nullptr, nullptr, 0, &context)) {
        std::fprintf(stderr, "no frame\n");
        return 1;
    }
    frame->InitialUpdateFrame(&start, TRUE);
    platform::ProcessPendingMessages();

    std::size_t size = 5u * 1024 * 1024 + 1;
    const char* inputs[] = {"documentation", "generated"};
    for (const char* input : inputs) {
        std::string bytes = std::string(input) == "documentation" ? pages::documentation(size)
                                                                  : pages::generated(size);
        if (bytes.empty()) {
            std::fprintf(stderr, "no input for %s (install debian-reference-en)\n", input);
            continue;
        }
        for (bool quarter : {false, true}) {
            std::string name = std::string(input) + (quarter ? "/quarter" : "");
            Page& page = pageMap()[name];
            // The quarter page is the first quarter of the bytes.
            page.bytes = quarter ? bytes.substr(0, bytes.size() / 4) : bytes;
            page.html = QString::fromStdString(platform::AnsiToUtf8(page.bytes.c_str()));
            std::string address = "http://bench/" + name + ".html";
            page.doc = pages::build(page.bytes, address.c_str());
            if (!page.doc) {
                std::fprintf(stderr, "no document for %s\n", name.c_str());
                return 1;
            }
        }
        auto reg = [](const std::string& name, auto fn, auto... args) {
            benchmark::RegisterBenchmark(name.c_str(), fn, args...)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        };
        std::string in = input;
        const Page* whole = &pageMap()[in];
        const Page* quarter = &pageMap()[in + "/quarter"];
        benchmark::RegisterBenchmark(("veltra/first/" + in).c_str(), VeltraFirst, in)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        reg("veltra/full/" + in, VeltraFull, whole);
        reg("qtextdocument/full/" + in, QtFull, whole);
        reg("qtextdocument/relayout/" + in, QtRelayout, whole);
        reg("veltra/repaint/" + in, VeltraRepaint, whole, whole);
        reg("veltra/repaint/" + in + "/quarter", VeltraRepaint, quarter, quarter);
        reg("veltra/repaint/" + in + "/at-quarter-middle", VeltraRepaint, whole, quarter);
        reg("qtextdocument/band/" + in, QtBand, whole);
        reg("qtextdocument/band/" + in + "/quarter", QtBand, quarter);
    }

    const long counts[] = {10000, 100000};
    for (bool lists : {false, true})
        for (long count : counts)
            benchmark::RegisterBenchmark((std::string("veltra/growth/") +
                                          (lists ? "lists/" : "links/") + std::to_string(count))
                                             .c_str(),
                                         VeltraGrowth, lists, count)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1);

    for (auto& [name, page] : pageMap())
        describe(name, page);
    benchmark::Initialize(&argc, argv);
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Full pass against QTextDocument's setHtml, layout and first screen (and
    // against its layout and first screen alone); plain repaint against its
    // band at the middle.
    // The first layout and a later one against QTextDocument's layout alone
    // (target: below 1 on the generated page).
    std::printf("\n%-14s %10s %10s %10s %9s %9s\n", "input", "first ms", "later ms", "qt lay ms",
                "first/qt", "later/qt");
    for (const char* input : inputs) {
        std::string in = input;
        std::string first = "veltra/first/" + in, full = "veltra/full/" + in;
        std::string lay = "qtextdocument/relayout/" + in;
        if (!times().count(first) || !times().count(lay))
            continue;
        std::printf("%-14s %10.1f %10.1f %10.1f %9.3f %9.3f\n", input, times()[first],
                    times()[full], times()[lay], ratio(first, lay), ratio(full, lay));
    }
    // Growth: the tenfold page against the page (target: at most 12).
    std::printf("\n%-8s %12s %12s %8s\n", "growth", "10,000 ms", "100,000 ms", "ratio");
    for (const char* kind : {"links", "lists"}) {
        std::string small = std::string("veltra/growth/") + kind + "/10000";
        std::string large = std::string("veltra/growth/") + kind + "/100000";
        if (!times().count(small) || !times().count(large))
            continue;
        std::printf("%-8s %12.1f %12.1f %8.2f%s\n", kind, times()[small], times()[large],
                    ratio(large, small), ratio(large, small) <= 12 ? "" : "  (above 12)");
    }

    std::printf("\n%-14s %9s %9s %7s %10s %7s %10s %10s %7s\n", "input", "full ms", "qt ms",
                "ratio", "qt lay ms", "ratio", "repaint ms", "qt band ms", "ratio");
    for (const char* input : inputs) {
        std::string in = input;
        if (!times().count("veltra/full/" + in))
            continue;
        std::string full = "veltra/full/" + in, repaint = "veltra/repaint/" + in;
        std::string qt = "qtextdocument/full/" + in, lay = "qtextdocument/relayout/" + in;
        std::string band = "qtextdocument/band/" + in;
        std::printf("%-14s %9.1f %9.1f %7.3f %10.1f %7.3f %10.3f %10.3f %7.3f\n", input,
                    times()[full], times()[qt], ratio(full, qt), times()[lay], ratio(full, lay),
                    times()[repaint], times()[band], ratio(repaint, band));
    }
    // The plain repaint at the middle of the page and of its first quarter,
    // and on the whole page at the band the quarter's middle shows.
    std::printf("\n%-14s %12s %14s %7s %16s\n", "input", "repaint ms", "quarter ms", "ratio",
                "same band ms");
    for (const char* input : inputs) {
        std::string r = std::string("veltra/repaint/") + input;
        if (!times().count(r))
            continue;
        std::printf("%-14s %12.3f %14.3f %7.2f %16.3f\n", input, times()[r],
                    times()[r + "/quarter"], ratio(r, r + "/quarter"),
                    times()[r + "/at-quarter-middle"]);
    }
    benchmark::Shutdown();
    frame->DestroyWindow();
    platform::ProcessPendingMessages();
    MakeDocListEmpty();
    HTFormatCleanup();
    if (!home.empty())
        std::filesystem::remove_all(home);
    return 0;
}
