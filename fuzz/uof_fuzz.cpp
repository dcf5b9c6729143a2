// The UOF reader over arbitrary bytes: loaded as a single document or a
// package, and the same bytes as the XML text of the three passes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/readers/uof/parts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)tolvo::read_uof_text(bytes, std::nullopt);
    (void)tolvo::sniff_uof(bytes);
    if (auto document = tolvo::read_uof_document(bytes)) (void)tolvo::TextModel::build(std::move(document->first));
    return 0;
}
