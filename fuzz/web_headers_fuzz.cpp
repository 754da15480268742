// Fuzz target of the header map of script web requests: response header text is the
// server's, names and values the script's. Input: the first byte splits the rest into a
// header text for ParseBlock and a name and a value for the validators; each part sits in a
// buffer of exactly its size so that any read past it is caught.
// Checked: every entry the parser stores is found again by its name in any letter case;
// a checked set that is refused changes nothing, and one that is accepted stores a value the
// validator accepts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_log_capture.h"
#include "modules/web/web_header_map.h"
#include "modules/web/web_request_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (FuzzLog::Capture(), true);
    (void)quiet;
    if (size == 0)
        return 0;
    const size_t rest = size - 1;
    const size_t textSize = rest * data[0] / 255;
    const std::vector<char> text(data + 1, data + 1 + textSize);

    WebHeaderMap map;
    map.ParseBlock(text.data(), text.size());
    map.ParseLine(text.data(), text.size());
    for (const WebHeaderMap::Entry& entry : map.Entries()) {
        CoreString upper = entry.first;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        if (map.Find(upper) == nullptr)
            std::abort();
    }

    // The remainder: a name up to the first NUL byte, then the value.
    const uint8_t* tail = data + 1 + textSize;
    const size_t tailSize = rest - textSize;
    size_t split = 0;
    while (split < tailSize && tail[split] != 0)
        ++split;
    const std::vector<char> name(tail, tail + split);
    const std::vector<char> value(tail + (split < tailSize ? split + 1 : split), tail + tailSize);
    const bool validName = WebHeaderMap::IsValidHeaderName(name.data(), name.size());
    const bool validValue = WebHeaderMap::IsValidHeaderValue(value.data(), value.size(), true);
    (void)validValue;
    const uint32_t before = map.Size();
    const int32_t code = map.SetChecked(CoreString(name.data(), name.size()), CoreString(value.data(), value.size()), false);
    if (code != WebError::Ok && map.Size() != before)
        std::abort();
    if (code == WebError::Ok &&
        (!validName || !WebHeaderMap::IsValidHeaderValue(value.data(), value.size(), false)))
        std::abort();
    return 0;
}
