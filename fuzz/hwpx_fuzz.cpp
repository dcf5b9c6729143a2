// The HWPX reader over arbitrary bytes: as a whole package, and as the text
// of one section read with empty header maps.
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/readers/hwpx/hwpx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvo::hwp;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)read_hwpx_text(bytes);
    HwpxPackage package;
    package.sections.push_back(bytes);
    if (auto blocks = read_hwpx_body(package)) (void)tolvo::TextModel::build(std::move(*blocks));
    (void)read_hwpx_header(bytes);
    return 0;
}
