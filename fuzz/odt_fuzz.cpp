// The OpenDocument reader over arbitrary bytes: as a package or a flat
// text, and as a styles text and a body walked with those styles.
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/readers/odt/parts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvo::odt;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)tolvo::read_odt_text(bytes, std::nullopt);
    (void)tolvo::sniff_odt(bytes);
    OdtStyles styles;
    (void)read_odt_styles(bytes, "styles.xml", styles);
    if (auto blocks = read_odt_body(OdtPackage{bytes, bytes, std::nullopt})) (void)tolvo::TextModel::build(std::move(*blocks));
    (void)read_odt_meta(bytes);
    return 0;
}
