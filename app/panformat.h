// The two file formats of the personal annotation store, as text in and text
// out: the personal annotation log and the annotation file. No file is
// touched here; the store (pan) reads and writes the files.
#pragma once

#include <string>
#include <vector>

inline constexpr char kPanLogMarker[] = "vosk-veltra-personal-annotation-log-format-1";
inline constexpr char kPanFileMarker[] = "<vosk-annotation-format-1>";
// The highest id the store reads or gives; larger ones are refused.
inline constexpr int kMaxPanId = 999999999;

// One line of the log: an address and its annotation ids, in order.
struct PanLogLine {
    std::string address;
    std::vector<int> ids;
};

// The address as a log line holds it. An address without blanks, CR, LF or
// other control bytes is written as it stands, so that a log line is the
// address, a blank and its ids. Any other address, an empty one and one that
// begins with "%%", is written as "%%" and the address with those bytes and
// '%' as %XX (upper-case hex), so that the line splits back into the same
// address.
inline constexpr char kEscapedLogAddress[] = "%%";
std::string EncodeLogAddress(const std::string& address);
// The inverse: a field that begins with "%%" has its %XX back as bytes (a '%'
// without two hex digits stays); any other field is the address itself.
std::string DecodeLogAddress(const std::string& field);

// The id of a log field: the signed decimal number at its start; 0 for a
// field that does not begin with one, or whose number is below 1 or above
// kMaxPanId (such fields are skipped).
int ReadPanId(const char* field);

// Reads a whole log. False when it does not begin with the marker line (then
// `lines` is left empty). The second line is passed over; each further line
// is split at blanks, its first field the address and the ids that
// ReadPanId accepts after it (at most `maxIds` kept, the others dropped);
// `highest` gets the largest id of the log, dropped ones included.
bool ParsePanLog(const std::string& text, int maxIds, std::vector<PanLogLine>& lines, int& highest);
// The log: the marker line, "Personal", then each line with ids as
// "address id id ..." (lines without ids are left out); LF line ends.
std::string FormatPanLog(const std::vector<PanLogLine>& lines);

// & < > and " as entities, for text written into an annotation's HTML.
std::string EscapePanHtml(const std::string& text);
// The four entities back into their characters; anything else unchanged.
std::string UnescapePanHtml(const std::string& text);

// The annotation file: the marker, title, heading, author and date lines, the
// rule, "<pre>" and the text; title, author and text escaped, and a CR or LF
// in the title or author written as a blank.
std::string FormatPanFile(const std::string& title, const std::string& author,
                          const std::string& date, const std::string& text);

// A copy of `line` from `offset`, cut at the first '<' when there is one.
// Empty when the line is shorter than `offset`.
std::string extract_meat(const std::string& line, std::size_t offset);

// What the links show of an annotation file: its title and date.
struct PanHeading {
    std::string title;
    std::string date;
};
// Reads the title (line 2, after "<title>") and date (line 5, after
// "<address>") of an annotation file; false when the marker line is missing
// or a line is missing or too short to hold its field.
bool ParsePanFile(const std::string& text, PanHeading& heading);

// The id in an annotation file's name "PAN-<n>.htm" (letter case ignored);
// 0 for any other name.
int PanFileId(const char* name);
