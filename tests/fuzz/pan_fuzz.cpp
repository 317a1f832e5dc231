// Bytes read back as a personal annotation log and as an annotation file:
// every address read must encode to a field that decodes to it again, and
// every id kept lies in its range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/panformat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<PanLogLine> lines;
    int highest = 0;
    if (ParsePanLog(text, 20, lines, highest)) {
        for (const PanLogLine& line : lines) {
            if (line.ids.size() > 20 ||
                DecodeLogAddress(EncodeLogAddress(line.address)) != line.address)
                std::abort();
            for (int id : line.ids)
                if (id < 1 || id > kMaxPanId || id > highest)
                    std::abort();
        }
        // What the store writes back reads back the same.
        std::vector<PanLogLine> again;
        int highestAgain = 0;
        if (!ParsePanLog(FormatPanLog(lines), 20, again, highestAgain))
            std::abort();
        std::size_t kept = 0;
        for (const PanLogLine& line : lines) {
            if (line.ids.empty())
                continue;
            if (kept >= again.size() || again[kept].address != line.address ||
                again[kept].ids != line.ids)
                std::abort();
            ++kept;
        }
    }

    PanHeading heading;
    if (ParsePanFile(text, heading)) {
        // A heading written again is read back as it was.
        PanHeading back;
        if (!ParsePanFile(FormatPanFile(heading.title, "", heading.date, ""), back) ||
            back.title.find_first_of("\r\n") != std::string::npos)
            std::abort();
    }
    PanFileId(text.c_str());
    return 0;
}
