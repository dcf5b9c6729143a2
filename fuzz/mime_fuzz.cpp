// MIME messages as saved web pages: headers, multipart splitting, the
// transfer decodings and the member names of the parts.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "files/archive/mime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<tolvo::MimePart> parts;
    tolvo::parse_mime_entity(text, parts);
    for (std::size_t i = 0; i < parts.size(); ++i) (void)tolvo::mhtml_part_name(parts[i], i);
    (void)tolvo::mime_header_param(text, "boundary");
    return 0;
}
