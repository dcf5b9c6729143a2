// ToUnicode CMaps: any text reads into a table within the entry cap, whose
// codes are never wider than the width it reports (a range with empty
// bounds still keys its one code with two bytes).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/readers/pdf/cmap/cmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tolvo::pdftext::CMapTable table = tolvo::pdftext::parse_to_unicode_cmap(text);
    if (table.codes.size() > tolvo::pdftext::kCMapEntryLimit || table.width == 0) std::abort();
    for (const auto& [code, mapped] : table.codes)
        if (code.size() > std::max<std::size_t>(table.width, 2)) std::abort();
    (void)tolvo::pdftext::utf16be_text(text);
    return 0;
}
