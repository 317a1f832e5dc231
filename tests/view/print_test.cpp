#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPrinter>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "document/doclist.h"
#include "fixtures.h"
#include "hosted.h"
#include "library/htaccess.h"
#include "library/htformat.h"
#include "platform/commdlg/printdlg.h"
#include "platform/testing/debug.h"
#include "platform/testing/gdi.h"
#include "platform/testing/modal.h"
#include "platform/testing/print.h"
#include "platform/testing/windows.h"
#include "platform/user/hwnd.h"
#include "servers.h"
#include "view/onprint.h"
#include "view/winvevw.h"

namespace {

// Runs a program of the system to its end.
bool runToEnd(const std::vector<std::string>& argv) {
    ChildProcess child;
    if (!child.start(argv))
        return false;
    // Waits at most a minute, polling every 10 milliseconds. True means that the program ended,
    // whatever its exit status was.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (child.running()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The sheets of a PDF file as images at the screen's resolution, and the
// text of each (poppler's pdftoppm and pdftotext).
struct PrintedSheets {
    // Both lists have one entry per sheet in the same order, so one index serves for both.
    std::vector<QImage> images;
    std::vector<std::string> texts;
};

PrintedSheets readPdf(const std::string& pdf, const std::string& folder, int dpi = 96) {
    PrintedSheets out;
    std::string prefix = folder + "/sheet";
    if (!runToEnd({"pdftoppm", "-r", std::to_string(dpi), "-png", pdf, prefix}))
        return out;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("sheet-", 0) == 0)
            names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    for (std::size_t i = 0; i < names.size(); ++i) {
        out.images.emplace_back(QString::fromStdString(names[i]));
        std::string page = std::to_string(i + 1);
        std::string text = folder + "/text-" + page + ".txt";
        runToEnd({"pdftotext", "-f", page, "-l", page, pdf, text});
        std::ifstream in(text);
        out.texts.emplace_back(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
    }
    return out;
}

// The numbers of the "Line N" texts, in reading order.
std::vector<int> lineNumbers(const std::string& text) {
    std::vector<int> numbers;
    std::regex line("Line ([0-9]+)");
    // The default-constructed `end` marks the end of the matches, and group 1 holds the digits
    // alone.
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        numbers.push_back(std::stoi((*it)[1]));
    return numbers;
}

// The first row of the image with a pixel darker than mid-grey; -1 if none.
int firstInkedRow(const QImage& image) {
    // Goes row by row from the top, so the first hit is the highest ink. The limit of 128 leaves
    // out pale edge pixels and the grey page background of 192.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return y;
    return -1;
}

// Whether the image holds a dark square of `side` pixels.
bool holdsDarkSquare(const QImage& image, int side) {
    // Corners are tried at every second pixel and the inside sampled at every fourth. The tests
    // look for 30 pixels in a square of 32, so a corner on an even position fits inside it even
    // when the square begins on an odd one.
    for (int y = 0; y + side <= image.height(); y += 2)
        for (int x = 0; x + side <= image.width(); x += 2) {
            bool dark = true;
            for (int dy = 0; dark && dy < side; dy += 4)
                for (int dx = 0; dark && dx < side; dx += 4)
                    dark = qGray(image.pixel(x + dx, y + dy)) < 64;
            if (dark)
                return true;
        }
    return false;
}

std::string solidXbm(int side, int width = 0) {
    width = width ? width : side;
    std::string s = "#define sq_width " + std::to_string(width) + "\n#define sq_height " +
                    std::to_string(side) + "\nstatic char sq_bits[] = {";
    for (int i = 0; i < (width + 7) / 8 * side; ++i)
        s += i ? ", 0xff" : "\n 0xff";
    return s + "};\n";
}

// The longest run of dark pixels on any row of the image, and the column
// after its end.
std::pair<int, int> longestDarkRun(const QImage& image) {
    std::pair<int, int> longest{0, 0};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0, run = 0; x < image.width(); ++x) {
            run = qGray(image.pixel(x, y)) < 64 ? run + 1 : 0;
            if (run > longest.first)
                longest = {run, x + 1};
        }
    return longest;
}

// A frame hosting the view with a 400 by 300 client area; the print dialog
// is answered with the PDF file `pdf` and the page range a test sets.
class Printing : public ::testing::Test {
  protected:
    void SetUp() override {
        MakeDocListEmpty();
        HTFormatCleanup();
        settings("");
        pdf = home.path("out.pdf");
        platform::SetModalResponder([this](const platform::ModalRequest& r) {
            asked.push_back(r);
            if (r.kind == "Print") {
                auto* dialog = static_cast<CPrintDialog*>(r.subject);
                if (from) {
                    dialog->m_pd.Flags |= PD_PAGENUMS;
                    dialog->m_pd.nFromPage = from;
                    dialog->m_pd.nToPage = to;
                }
                r.answer = pdf;
                return printAnswer;
            }
            if (platform::PreviewSheets* sheets = platform::PreviewSheetsOf(r)) {
                std::vector<QImage> shown;
                for (int i = 0; i < sheets->Count(); ++i)
                    shown.push_back(sheets->Sheet(i));
                // Each sheet is drawn when it is shown, the same in any order.
                for (int i = sheets->Count() - 1; i >= 0; --i)
                    EXPECT_TRUE(shown[static_cast<std::size_t>(i)] == sheets->Sheet(i)) << i;
                previewed.insert(previewed.end(), shown.begin(), shown.end());
            }
            return IDOK;
        });
        view = HostView(frame, &start, CRect(0, 0, 400, 300));
        ASSERT_NE(nullptr, view);
    }
    void TearDown() override {
        frame->DestroyWindow();
        platform::ProcessPendingMessages();
        platform::SetModalResponder(nullptr);
        platform::SetPrintFileName("");
        MakeDocListEmpty();
        HTFormatCleanup();
    }
    void settings(const std::string& extra) {
        home.write("wveltra.ini", "[Document Caching]\nNumber=20\n" + extra);
    }
    // Hosts the view again with a client area `width` pixels wide.
    void resize(int width) {
        frame->DestroyWindow();
        platform::ProcessPendingMessages();
        view = HostView(frame, &start, CRect(0, 0, width, 300));
        ASSERT_NE(nullptr, view);
    }
    // A page of `lines` paragraphs "Line 1" ... with a 32-pixel black square
    // after the paragraph `imageAfter`.
    void loadLines(int lines, int imageAfter) {
        home.write("sq.xbm", solidXbm(32));
        std::string html = "<TITLE>Lines</TITLE>";
        for (int i = 1; i <= lines; ++i) {
            html += "<P>Line " + std::to_string(i);
            if (i == imageAfter)
                html += "<P><IMG SRC=\"sq.xbm\">";
        }
        home.write("lines.html", html);
        ASSERT_EQ(1, view->LoadDocument(("file://" + home.path("lines.html")).c_str(), 0, 0, 0));
        platform::ProcessPendingMessages();
    }
    PrintedSheets print() {
        std::filesystem::remove(pdf);
        view->OnFilePrint();
        std::string folder = home.path("sheets" + std::to_string(++prints));
        std::filesystem::create_directories(folder);
        return std::filesystem::exists(pdf) ? readPdf(pdf, folder) : PrintedSheets{};
    }
    ScopedHome home;
    CWinveltrDoc start;
    CFrameWnd* frame = nullptr;
    CWinveltrView* view = nullptr;
    std::vector<platform::ModalRequest> asked;
    std::vector<QImage> previewed;
    std::string pdf;
    UINT from = 0, to = 0;
    int printAnswer = IDOK;
    int prints = 0;
};

} // namespace

// From the tops of the lines, the page's height and the room on a sheet, SheetTops() gives the y
// where each sheet begins. A sheet ends at the last line start within its room, so that no line is
// split.
TEST(PrintArithmetic, SheetsAreCutBetweenLines) {
    const struct {
        std::vector<LONG> starts;
        LONG height, room;
        // For starts 10 and 150, height 300 and room 100: the first sheet reaches 100, and the
        // last start inside is 10. From 10 to 110 there is none, so the cut falls at 110. The next
        // sheet reaches 210 and is cut at 150, and the one after has no start inside and is cut at
        // 250, from where the rest fits.
        std::vector<LONG> tops;
    } cases[] = {
        {{}, 50, 100, {0}},                            // fits on one sheet
        {{20, 40, 60}, 100, 100, {0}},                 // exactly one sheet
        {{30, 60, 90, 120}, 150, 100, {0, 90}},        // cut at the last line inside
        {{120, 30, 90, 60}, 150, 100, {0, 90}},        // in any order
        {{100, 200}, 250, 100, {0, 100, 200}},         // a line starting at the edge
        {{}, 250, 100, {0, 100, 200}},                 // one tall image: cut at the edge
        {{10, 150}, 300, 100, {0, 10, 110, 150, 250}}, // no start inside: the full room
        {{50}, 500, 0, {0}},                           // no room: one sheet
        {{-5, 0, 60}, 150, 100, {0, 60}},              // starts at or above the top are no cut
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.tops, SheetTops(c.starts, c.height, c.room))
            << c.height << " in sheets of " << c.room;
}

TEST(PrintArithmetic, TopMarginAndScaling) {
    platform::EnsureGuiApplication();
    ScopedHome home;
    const struct {
        // An empty string stands for a missing key and yields the default. On a sheet of 1000, 800
        // is held at 500, and a negative margin becomes 0.
        const char* setting;
        LONG sheet, margin;
    } margins[] = {
        {"", 1000, 50}, {"0", 1000, 0}, {"500", 1000, 500}, {"800", 1000, 500}, {"-20", 1000, 0},
    };
    for (const auto& m : margins) {
        home.write("wveltra.ini", std::string("[Default Spacing]\n") +
                                      (*m.setting ? "Print Top Margin=" : "") + m.setting + "\n");
        EXPECT_EQ(m.margin, PrintTopMargin(m.sheet)) << m.setting;
    }
    QImage image(10, 10, QImage::Format_RGB32);
    CImageDC a(image), b(image);
    // Both contexts have the same resolution, and 100 still comes out as 50. The sign is kept, and
    // a null context gives 0.
    EXPECT_EQ(50, ScaleXByDC(100, &a, &b));
    EXPECT_EQ(-50, ScaleYByDC(-100, &a, &b));
    EXPECT_EQ(0, ScaleYByDC(100, nullptr, &b));
}

TEST_F(Printing, TheWholePageIsPrintedInOrderOnAsManySheetsAsItNeeds) {
    loadLines(100, 50);
    // Capturing has to start before the print, since the line looked for below is written while
    // printing.
    CapturedOutput debug;
    PrintedSheets sheets = print();
    ASSERT_GE(sheets.images.size(), 2u) << "a page of many screens takes several sheets";
    ASSERT_EQ(sheets.images.size(), sheets.texts.size());
    EXPECT_NE(std::string::npos, debug.all().find("Printer Vertical Size= "));
    // Every line once, in order, across the sheets; none is lost at a cut.
    std::vector<int> all;
    int squares = 0;
    for (std::size_t i = 0; i < sheets.texts.size(); ++i) {
        std::vector<int> here = lineNumbers(sheets.texts[i]);
        EXPECT_FALSE(here.empty()) << "sheet " << i + 1;
        all.insert(all.end(), here.begin(), here.end());
        // Asking for 30 of the 32 pixels allows for rendering at the edges. A square cut through
        // the middle would be found on neither sheet.
        if (holdsDarkSquare(sheets.images[i], 30)) {
            ++squares;
            bool near = std::count(here.begin(), here.end(), 50) ||
                        std::count(here.begin(), here.end(), 51);
            EXPECT_TRUE(near) << "the image stands between lines 50 and 51";
        }
    }
    std::vector<int> expected;
    for (int i = 1; i <= 100; ++i)
        expected.push_back(i);
    // Comparing the whole list catches a line that is lost, one printed twice at a cut, and sheets
    // in the wrong order.
    EXPECT_EQ(expected, all);
    EXPECT_EQ(1, squares);
}

TEST_F(Printing, TheSheetShowsTheScreenAtItsSizeMovedDownByTheTopMargin) {
    settings("[Main]\nGrey Background=no\n[Default Spacing]\nPrint Top Margin=0\n");
    loadLines(3, 0);
    const QImage& screen = platform::BackingImage(view);
    int screenTop = firstInkedRow(screen);
    ASSERT_GE(screenTop, 0);
    PrintedSheets flush = print();
    ASSERT_EQ(1u, flush.images.size());
    // Only the margin changes and the page isn't loaded again, so the setting has to be read when
    // printing.
    settings("[Main]\nGrey Background=no\n[Default Spacing]\nPrint Top Margin=120\n");
    PrintedSheets moved = print();
    ASSERT_EQ(1u, moved.images.size());
    // Ink on the flush sheet already starts below the paper's unprintable edge. Taking the
    // difference removes that part: if it starts at 40 here, it must start at 160 on the moved
    // sheet.
    int top = firstInkedRow(flush.images[0]);
    ASSERT_GE(top, 0);
    // The sheet's printable area starts inside the paper's margin.
    EXPECT_EQ(120, firstInkedRow(moved.images[0]) - top);
    // A line's ink is as tall on paper as on the screen.
    auto inkHeight = [](const QImage& image, int from) {
        // Counts rows down to the first one without dark pixels, which measures the first line
        // alone as long as a blank row follows it.
        int y = from;
        while (y < image.height()) {
            bool any = false;
            for (int x = 0; x < image.width() && !any; ++x)
                any = qGray(image.pixel(x, y)) < 128;
            if (!any)
                break;
            ++y;
        }
        return y - from;
    };
    EXPECT_NEAR(inkHeight(screen, screenTop), inkHeight(flush.images[0], top), 1);
}

TEST_F(Printing, PrintingLeavesTheScreenLayoutAlone) {
    std::string html = "<TITLE>L</TITLE>";
    for (int i = 1; i <= 60; ++i)
        html += "<P><A HREF=\"x" + std::to_string(i) + ".html\">Link " + std::to_string(i) + "</A>";
    home.write("links.html", html);
    ASSERT_EQ(1, view->LoadDocument(("file://" + home.path("links.html")).c_str(), 0, 0, 0));
    platform::ProcessPendingMessages();
    CWinveltrDoc* doc = view->GetDocument();
    // Copies the rectangles, so the state from before the print can be compared after it.
    auto layout = [doc] {
        std::vector<CRect> rects;
        for (CHyperTextObj* o = doc->GetObjList(); o; o = o->Next())
            rects.push_back(o->m_rect);
        return rects;
    };
    // Probes two pixels inside each object's corner and keeps whatever the hotspot list answers,
    // so a list changed by the print would show.
    auto hits = [this, doc] {
        std::vector<CHyperTextObj*> found;
        for (CHyperTextObj* o = doc->GetObjList(); o; o = o->Next())
            found.push_back(
                view->m_hotspotList.TestHit(CPoint(o->m_rect.left + 2, o->m_rect.top + 2)));
        return found;
    };
    std::vector<CRect> before = layout();
    std::vector<CHyperTextObj*> spots = hits();
    LONG height = doc->iDocHeight;
    CSize total = view->GetTotalSize();
    std::size_t placed = view->m_placed.size();
    // A print that produced nothing would leave the layout alone too, so at least one sheet is
    // required first.
    ASSERT_GE(print().images.size(), 1u);
    EXPECT_EQ(before, layout());
    EXPECT_EQ(spots, hits());
    EXPECT_EQ(height, doc->iDocHeight);
    EXPECT_EQ(total, view->GetTotalSize());
    EXPECT_EQ(placed, view->m_placed.size());

    // With a relayout pending the print lays out for itself and leaves the
    // request to the next screen paint.
    view->ForceRecalc();
    doc->m_iUpdateFlags |= UPDATE_RELAYOUT;
    ASSERT_GE(print().images.size(), 1u);
    // The width of 0 and the flag still being set show that the print didn't carry out the pending
    // relayout on the view's own state.
    EXPECT_EQ(0, view->m_iWidth);
    EXPECT_TRUE(doc->m_iUpdateFlags & UPDATE_RELAYOUT);
    EXPECT_EQ(before, layout());
    EXPECT_EQ(spots, hits());
}

TEST_F(Printing, PageRangesCancelAndTransfers) {
    loadLines(100, 0);
    PrintedSheets whole = print();
    ASSERT_GE(whole.texts.size(), 3u);

    from = 2;
    to = 3;
    PrintedSheets part = print();
    ASSERT_EQ(2u, part.texts.size());
    // The part's first sheet is the whole print's second, so the index is one higher on the left.
    EXPECT_EQ(lineNumbers(whole.texts[1]), lineNumbers(part.texts[0]));
    EXPECT_EQ(lineNumbers(whole.texts[2]), lineNumbers(part.texts[1]));

    // A range past the last sheet, answered with OK, and a cancelled dialog: neither may leave a
    // file behind.
    const struct {
        UINT from, to;
        int answer;
    } none[] = {{50, 60, IDOK}, {0, 0, IDCANCEL}};
    for (const auto& c : none) {
        from = c.from;
        to = c.to;
        printAnswer = c.answer;
        EXPECT_TRUE(print().images.empty()) << c.from << " " << c.answer;
        EXPECT_FALSE(std::filesystem::exists(pdf));
    }

    // During a transfer: a message and no dialog, no sheet.
    printAnswer = IDOK;
    from = 0;
    asked.clear();
    bTransferingFile = 1;
    view->OnFilePrint();
    view->OnFilePrintPreview();
    // The flag is global, so it is put back before the first ASSERT, which could end the test
    // early and leave it set for later ones.
    bTransferingFile = 0;
    ASSERT_EQ(2u, asked.size());
    for (const auto& r : asked) {
        EXPECT_EQ("MessageBox", r.kind);
        EXPECT_NE(std::string::npos, r.text.find("transferred"));
    }
    EXPECT_EQ("Print", asked[0].caption);
    EXPECT_EQ("Print Preview", asked[1].caption);
    // The commands were called directly and not through print(), but the last print() above had
    // removed the file, so its absence still counts.
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(Printing, AJobThatCannotStartSaysSo) {
    loadLines(3, 0);
    // The folder doesn't exist, so the file can't be created there. The dialog is still answered
    // with OK, and the failure shows only when the job starts.
    pdf = home.path("no/such/folder/out.pdf");
    asked.clear();
    view->OnFilePrint();
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ("Print", asked[0].kind);
    EXPECT_EQ("PDF file", asked[0].detail);
    EXPECT_EQ("Could not start print job.", asked[1].text);
}

// A file that cannot be written whole (a full disk; here a file-size limit)
// is no print: the box names it and the cut file goes.
TEST_F(Printing, AJobWhoseFileCannotBeWrittenWholeSaysSoAndLeavesNoFile) {
    loadLines(400, 0);
    asked.clear();
    ASSERT_TRUE(WithFileSizeLimit(8 * 1024, [&] { view->OnFilePrint(); }));
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ("The print could not be written to " + pdf + ".", asked[1].text);
    EXPECT_FALSE(std::filesystem::exists(pdf));

    asked.clear();
    EXPECT_GT(print().texts.size(), 1u) << "without the limit the same job prints";
    EXPECT_EQ(1u, asked.size());
}

TEST_F(Printing, PreviewShowsTheSheetsAndCommandsReachTheView) {
    loadLines(100, 50);
    PrintedSheets printed = print();
    view->OnFilePrintPreview();
    // The preview must cut the page into as many sheets as the printer gets.
    ASSERT_EQ(printed.images.size(), previewed.size());
    int squares = 0;
    for (const QImage& sheet : previewed) {
        // A blank sheet gives -1 and so fails here as well.
        EXPECT_GE(firstInkedRow(sheet), 50) << "below the default top margin";
        squares += holdsDarkSquare(sheet, 30) ? 1 : 0;
    }
    EXPECT_EQ(1, squares);

    // The menu's and toolbar's commands, routed from the frame.
    asked.clear();
    // Emptied so that the counts below come from the routed commands and not from the direct calls
    // above.
    previewed.clear();
    // Sent to the frame and not to the view, so the dialog appears only if the frame passes the
    // command on.
    frame->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW, 0);
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ("Print", asked[0].kind);
    EXPECT_EQ("PrintPreview", asked[1].kind);
    EXPECT_EQ(printed.images.size(), previewed.size());
}

// The columns of the light grey band on the sheet's row `y`: [first, last].
static std::pair<int, int> greyColumns(const QImage& image, int y) {
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        int g = qGray(image.pixel(x, y));
        if (g > 170 && g < 215) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return {first, last};
}

TEST_F(Printing, EveryWordAndImageStaysInsideTheSheetAtAnyWindowWidth) {
    home.write("sq.xbm", solidXbm(32));
    home.write("bar.xbm", solidXbm(16, 1000));
    std::string html = "<TITLE>Words</TITLE><IMG SRC=\"bar.xbm\">";
    int word = 0;
    for (int p = 0; p < 6; ++p) {
        html += "<P>";
        for (int i = 0; i < 250; ++i)
            html += "w" + std::to_string(++word) + (i % 7 ? " " : "ord ");
        if (p == 2)
            for (int i = 0; i < 24; ++i)
                html += "<IMG SRC=\"sq.xbm\">";
        if (p == 3) {
            // A preformatted line much wider than the sheet.
            html += "<PRE>";
            for (int i = 0; i < 60; ++i)
                html += "w" + std::to_string(++word) + (i % 9 ? " pre " : "\tpre ");
            html += "</PRE>";
        }
    }
    home.write("words.html", html);
    const struct { int width, bar; } views[] = {{1400, 600}, {300, 200}};
    for (const auto [width, barAtLeast] : views) {
        resize(width);
        ASSERT_EQ(1, view->LoadDocument(("file://" + home.path("words.html")).c_str(), 0, 0, 0));
        platform::ProcessPendingMessages();
        PrintedSheets sheets = print();
        ASSERT_GE(sheets.images.size(), 2u) << width;
        std::string all;
        for (const std::string& text : sheets.texts)
            all += text;
        std::vector<int> words;
        std::regex token("w([0-9]+)");
        for (std::sregex_iterator it(all.begin(), all.end(), token), end; it != end; ++it)
            words.push_back(std::stoi((*it)[1]));
        ASSERT_EQ(static_cast<std::size_t>(word), words.size()) << width;
        for (int i = 0; i < word; ++i)
            ASSERT_EQ(i + 1, words[static_cast<std::size_t>(i)]) << width;
        // Below the top margin the grey band covers the printable area; no
        // ink lies right of it.
        int squares = 0, bar = 0;
        for (const QImage& sheet : sheets.images) {
            auto [left, right] = greyColumns(sheet, sheet.height() / 2);
            ASSERT_GT(left, 0) << width;
            ASSERT_LT(right, sheet.width() - 1) << width;
            // The wide image ends inside the band, with the band after it.
            auto [run, end] = longestDarkRun(sheet);
            if (run > bar) {
                EXPECT_LT(end, right - 4) << width << ": the wide image is cut";
            }
            bar = std::max(bar, run);
            for (int y = 0; y < sheet.height(); ++y)
                for (int x = right + 1; x < sheet.width(); ++x)
                    ASSERT_GE(qGray(sheet.pixel(x, y)), 128)
                        << width << " ink at " << x << "," << y;
            squares += holdsDarkSquare(sheet, 30) ? 1 : 0;
        }
        EXPECT_GE(squares, 1) << width;
        EXPECT_GT(bar, barAtLeast) << width << ": the wide image is drawn narrower, whole";
        view->OnFilePrintPreview();
        EXPECT_EQ(sheets.images.size(), previewed.size()) << width;
        previewed.clear();
    }
}

TEST_F(Printing, WithGreyBackgroundOnThePrintedAreaIsLightGrey) {
    const struct {
        const char* ini;
        int grey;
    } cases[] = {
        {"", 192}, {"[Main]\nGrey Background=yes\n", 192}, {"[Main]\nGrey Background=no\n", 255}};
    for (const auto& c : cases) {
        settings(c.ini);
        loadLines(3, 0);
        PrintedSheets sheets = print();
        ASSERT_EQ(1u, sheets.images.size()) << c.ini;
        const QImage& sheet = sheets.images[0];
        // Below the text, and in the paper's margin.
        EXPECT_NEAR(c.grey, qGray(sheet.pixel(sheet.width() / 2, sheet.height() / 2)), 2) << c.ini;
        EXPECT_EQ(255, qGray(sheet.pixel(2, sheet.height() / 2))) << c.ini;
    }
}

TEST_F(Printing, TheJobsWindowTakesInputAndItsCancelStopsPrintAndPreview) {
    loadLines(300, 0);
    PrintedSheets whole = print();
    ASSERT_GE(whole.images.size(), 5u);
    // The job lets the event loop run between sheets; Escape in its window
    // ends it, and a cancelled print leaves no file.
    int pumps = 0;
    platform::SetPrintingHook([&pumps](QWidget* printing) {
        if (++pumps == 3)
            QCoreApplication::postEvent(printing,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
    });
    std::filesystem::remove(pdf);
    view->OnFilePrint();
    EXPECT_EQ(3, pumps);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    // The preview's Cancel while its sheets are made: no preview is shown.
    pumps = 0;
    platform::SetPrintingHook([&pumps](QWidget* printing) {
        ++pumps;
        for (QPushButton* button : printing->findChildren<QPushButton*>())
            if (button->text() == "Cancel")
                button->click();
    });
    asked.clear();
    view->OnFilePrintPreview();
    EXPECT_EQ(1, pumps);
    EXPECT_TRUE(asked.empty());
    platform::SetPrintingHook(nullptr);
    // The next job prints the whole page again.
    EXPECT_EQ(whole.texts, print().texts);
}

// A context on a PDF file as on a printer's sheet, at the screen's
// resolution as every context of a print job.
class PdfContext : public CDC {
  public:
    explicit PdfContext(const std::string& path) {
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setOutputFileName(QString::fromStdString(path));
        printer_.setResolution(96);
        m_bPrinting = TRUE;
        AttachSurface(&surface_);
    }
    ~PdfContext() override { AttachSurface(nullptr); }

  private:
    QPrinter printer_{QPrinter::HighResolution};
    platform::PaintSurface surface_{static_cast<QPaintDevice*>(&printer_)};
};

// The first row of each band of rows with ink, bands less than `apart`
// blank rows apart taken as one (the dot of an i and its stem).
static std::vector<int> inkBands(const QImage& image, int apart) {
    std::vector<int> starts;
    int last = -apart - 1;
    for (int y = 0; y < image.height(); ++y) {
        bool any = false;
        for (int x = 0; x < image.width() && !any; ++x)
            any = qGray(image.pixel(x, y)) < 128;
        if (!any)
            continue;
        if (y - last > apart)
            starts.push_back(y);
        last = y;
    }
    return starts;
}

TEST_F(Printing, TheSecondLayoutDrawsOneSheetInTenthsOfAMillimetre) {
    // Laid out with images off; the layout fetches the image itself.
    view->m_bFastOpt = 1;
    loadLines(4, 2);
    view->m_bFastOpt = 0;
    CHyperTextObj* picture = nullptr;
    std::vector<CRect> before;
    for (CHyperTextObj* o = view->GetDocument()->GetObjList(); o; o = o->Next()) {
        before.push_back(o->m_rect);
        if (o->m_Image)
            picture = o;
    }
    ASSERT_TRUE(picture && !picture->m_Image->bLoaded);
    auto printed = [this](const std::string& name) {
        std::string file = home.path(name + ".pdf");
        {
            PdfContext dc(file);
            view->OnPrint(&dc);
        }
        std::string folder = home.path(name);
        std::filesystem::create_directories(folder);
        // At 254 dots per inch a pixel is a tenth of a millimetre.
        return readPdf(file, folder, 254);
    };
    PrintedSheets sheets = printed("second");
    ASSERT_EQ(1u, sheets.images.size());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), lineNumbers(sheets.texts[0]));
    EXPECT_TRUE(picture->m_Image->bLoaded);
    // The 32-pixel square keeps its size on paper: 8.5 mm.
    EXPECT_TRUE(holdsDarkSquare(sheets.images[0], 80));
    EXPECT_FALSE(holdsDarkSquare(sheets.images[0], 90));
    std::vector<CRect> after;
    for (CHyperTextObj* o = view->GetDocument()->GetObjList(); o; o = o->Next())
        after.push_back(o->m_rect);
    EXPECT_EQ(before, after) << "the screen's layout stays";

    // "Paragraph Break" (30 by default) is scaled from the screen: half of
    // it, in tenths of a millimetre, between paragraphs.
    std::vector<int> wide = inkBands(printed("gap30").images[0], 6);
    settings("[Default Spacing]\nParagraph Break=0\n");
    std::vector<int> none = inkBands(printed("gap0").images[0], 6);
    ASSERT_GE(wide.size(), 2u);
    ASSERT_GE(none.size(), 2u);
    EXPECT_NEAR(15, (wide[1] - wide[0]) - (none[1] - none[0]), 3);
}
