/*
 * Makes page text of at least a wanted size, from installed files or from a fixed block of markup,
 * and turns such text into a cached document by pushing it through the HTML presenter's stream.
 */
#include "pages.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "document/doclist.h"
#include "library/htanchor.h"
#include "library/html.h"

namespace pages {

namespace {

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

std::string documentation(std::size_t size) {
    std::string all;
    const char* dir = "/usr/share/debian-reference";
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(dir))
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().string().ends_with(".en.html"))
                files.push_back(e.path());
    // Directory order is unspecified; sorting keeps the page the same from run to run.
    std::sort(files.begin(), files.end());
    // Without this return the loop below would never end, having nothing to append.
    if (files.empty())
        return {};
    // Files are added whole and the set is always finished, so the result can overshoot `size` by
    // nearly one full set.
    while (all.size() < size)
        for (const auto& f : files)
            all += readFile(f);
    return all;
}

std::string generated(std::size_t size) {
    const std::string block =
        "<H1>Heading one</H1><H2>two</H2><H3>three</H3><H4>four</H4><H5>five</H5>"
        "<H6>six</H6><H7>seven</H7><P>A paragraph with <B>bold</B>, <I>italic</I> and a "
        "<A HREF=\"other.html#part\" NAME=n>link</A> &amp; entities &lt;&gt; &eacute;.<BR>"
        "<ADDRESS>address</ADDRESS><BLOCKQUOTE>quote</BLOCKQUOTE><HR>"
        "<UL><LI>one<LI>two<OL><LI>nested<LI>list</OL></UL><DL><DT>term<DD>definition</DL>"
        // The image's suffix names no image type, so the view never fetches it.
        "<MENU><LI>menu</MENU><DIR><LI>dir</DIR><DLC>dlc</DLC><IMG SRC=\"p.png\" ISMAP>"
        "<PRE>preformatted\n\ttext\n</PRE><XMP>x < y</XMP><LISTING>listing</LISTING>"
        "<COMMENT>comment</COMMENT><LINK HREF=x><NEXTID N=3><ISINDEX>\n";
    std::string page = "<TITLE>Generated</TITLE>";
    while (page.size() < size)
        page += block;
    return page;
}

CWinveltrDoc* build(const std::string& bytes, const char* address) {
    // Has to come before the stream is made: it makes getLastNewDocument return null, not a
    // document of an earlier fetch, if this build enters none.
    BeginFetch();
    auto* anchor = HTAnchor_parent(HTAnchor_findAddress(address));
    HTStream* s = HTMLPresent(nullptr, anchor, nullptr);
    s->isa->put_block(s, bytes.data(), static_cast<int>(bytes.size()));
    s->isa->end_document(s);
    s->isa->free(s);
    return getLastNewDocument();
}

} // namespace pages
