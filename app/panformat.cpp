/*
 * Turns the annotation log and the annotation files into text and back, with no state kept between
 * calls. Each format has a writer and a reader that must agree: FormatPanLog encodes addresses
 * that ParsePanLog decodes, and FormatPanFile puts the title and date on fixed lines where
 * ParsePanFile looks for them. Escaping is what keeps a field on its own line and inside its own
 * tags, so a change to one side of a pair needs the same change on the other.
 */
#include "app/panformat.h"

#include <cstring>

#include "library/htparse.h"
#include "library/htstring.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/decimal.h"

namespace {

// A byte that would break a log line: a blank, CR, LF or another control.
bool breaksLine(unsigned char c) {
    return c <= 0x20 || c == 0x7F;
}

// The lines of `text`, each without its LF.
std::vector<std::string> linesOf(const std::string& text) {
    // An empty line in the middle is kept, since callers pick lines by index, but an LF at the
    // very end adds no empty last line. "a\n\nb\n" gives "a", "" and "b". A CR before the LF stays
    // part of the line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Only the blank separates, and a run of blanks never yields an empty field.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        // Blanks at the end of the line leave `start` at the end with nothing to add.
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

bool beginsWith(const std::string& line, const char* prefix) {
    // A line shorter than the prefix compares unequal, so no length check is needed.
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

} // namespace

std::string EncodeLogAddress(const std::string& address) {
    // An empty address must be escaped: written as it stands, it would vanish in the split and the
    // first id would be read as the address.
    bool plain = !address.empty() && address.compare(0, 2, kEscapedLogAddress) != 0;
    for (unsigned char c : address)
        plain = plain && !breaksLine(c);
    if (plain)
        return address;
    std::string out = kEscapedLogAddress;
    out.reserve(address.size() + 2);
    for (unsigned char c : address) {
        // '%' is escaped here too, or decoding would take one from the address for an escape. "a
        // %41" becomes "%%a%20%2541", which decodes to "a %41" again. A plain address keeps its
        // '%', as decoding leaves it alone.
        if (breaksLine(c) || c == '%') {
            HTAppendEscaped(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string DecodeLogAddress(const std::string& field) {
    if (field.compare(0, 2, kEscapedLogAddress) != 0)
        return field;
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 2; i < field.size(); ++i) {
        // Both digits must lie within the field; a '%' too near the end is copied as it stands.
        if (field[i] == '%' && i + 2 < field.size()) {
            int hi = hexValue(static_cast<unsigned char>(field[i + 1]));
            int lo = hexValue(static_cast<unsigned char>(field[i + 2]));
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

int ReadPanId(const char* field) {
    const char* p = field;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long value = 0;
    // The limit is one above kMaxPanId, so that a number too large can still fail the range test
    // below. With no digits `value` stays 0 and is refused.
    readDecimal(p, kMaxPanId + 1LL, &value);
    if (negative || value < 1 || value > kMaxPanId)
        return 0;
    return static_cast<int>(value);
}

bool ParsePanLog(const std::string& text, int maxIds, std::vector<PanLogLine>& lines,
                 int& highest) {
    lines.clear();
    highest = 0;
    std::vector<std::string> all = linesOf(text);
    if (all.empty() || !beginsWith(all[0], kPanLogMarker))
        return false;
    for (std::size_t n = 2; n < all.size(); ++n) {
        std::vector<std::string> fields = fieldsOf(all[n]);
        if (fields.empty())
            continue;
        PanLogLine line{DecodeLogAddress(fields[0]), {}};
        for (std::size_t f = 1; f < fields.size(); ++f) {
            int id = ReadPanId(fields[f].c_str());
            if (!id)
                continue;
            // An id over the limit is dropped from the line but still counts for `highest`, so an
            // id chosen above that cannot repeat it.
            if (static_cast<int>(line.ids.size()) < maxIds)
                line.ids.push_back(id);
            if (id > highest)
                highest = id;
        }
        lines.push_back(std::move(line));
    }
    return true;
}

std::string FormatPanLog(const std::vector<PanLogLine>& lines) {
    std::string out = std::string(kPanLogMarker) + "\nPersonal\n";
    for (const PanLogLine& line : lines) {
        if (line.ids.empty())
            continue;
        out += EncodeLogAddress(line.address);
        for (int id : line.ids)
            out += " " + std::to_string(id);
        out += '\n';
    }
    return out;
}

std::string EscapePanHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string UnescapePanHtml(const std::string& text) {
    static const struct {
        const char* entity;
        char c;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
    std::string out;
    out.reserve(text.size());
    // One pass, and each decoded entity is stepped over whole, so "&amp;lt;" gives the text "&lt;"
    // and not "<".
    for (std::size_t i = 0; i < text.size();) {
        bool done = false;
        for (const auto& e : kEntities) {
            std::size_t n = std::strlen(e.entity);
            if (text.compare(i, n, e.entity) == 0) {
                out += e.c;
                i += n;
                done = true;
                break;
            }
        }
        if (!done)
            out += text[i++];
    }
    return out;
}

// A field of one line: its CRs and LFs become blanks, so that it cannot add
// lines to the file's header.
static std::string oneLine(const std::string& field) {
    std::string out = field;
    for (char& c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

std::string FormatPanFile(const std::string& title, const std::string& author,
                          const std::string& date, const std::string& text) {
    // Line breaks go first because one in the title would push the date off the fifth line.
    // Escaping '<' lets extract_meat cut at the closing tag.
    std::string t = EscapePanHtml(oneLine(title));
    std::string out = std::string(kPanFileMarker) + "\n";
    out += "<title>" + t + "</title>\n";
    out += "<h1>" + t + "</h1>\n";
    out += "<address>" + EscapePanHtml(oneLine(author)) + "</address>\n";
    out += "<address>" + date + "</address>\n";
    out += std::string(38, '_') + "\n";
    out += "<pre>\n";
    out += EscapePanHtml(text);
    return out;
}

std::string extract_meat(const std::string& line, std::size_t offset) {
    // substr throws when the offset is past the end; an offset equal to the size is allowed and
    // gives an empty result.
    if (line.size() < offset)
        return std::string();
    std::string meat = line.substr(offset);
    std::size_t lt = meat.find('<');
    if (lt != std::string::npos)
        meat.erase(lt);
    return meat;
}

bool ParsePanFile(const std::string& text, PanHeading& heading) {
    std::vector<std::string> lines = linesOf(text);
    constexpr std::size_t kTitleOffset = 7;   // "<title>"
    constexpr std::size_t kAddressOffset = 9; // "<address>"
    // Only the lengths of the two field lines are tested, not their tags. On failure `heading` is
    // left untouched.
    if (lines.size() < 5 || !beginsWith(lines[0], kPanFileMarker) ||
        lines[1].size() < kTitleOffset || lines[4].size() < kAddressOffset)
        return false;
    heading.title = UnescapePanHtml(extract_meat(lines[1], kTitleOffset));
    heading.date = UnescapePanHtml(extract_meat(lines[4], kAddressOffset));
    return true;
}

int PanFileId(const char* name) {
    if (!name || strncasecomp(name, "PAN-", 4) != 0)
        return 0;
    const char* p = name + 4;
    // A digit must follow the dash at once, so a sign or a blank there is refused.
    if (!isAsciiDigit(static_cast<unsigned char>(*p)))
        return 0;
    long long value = 0;
    const char* end = readDecimal(p, kMaxPanId + 1LL, &value);
    // The rest of the name must be exactly the extension: "PAN-12.htm" gives 12, "PAN-12.html" and
    // "PAN-12a.htm" give 0.
    if (strcasecomp(end, ".htm") != 0 || value < 1 || value > kMaxPanId)
        return 0;
    return static_cast<int>(value);
}
