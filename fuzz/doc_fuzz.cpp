// The Word 97 reader over arbitrary bytes: as a whole file, and as a
// WordDocument and table stream pair (split at the first byte's share)
// without the compound file around them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/readers/doc/doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)tolvo::read_doc_text(bytes);
    if (bytes.empty()) return 0;
    const std::size_t split = std::min(bytes.size() - 1, (static_cast<unsigned char>(bytes[0]) * bytes.size()) / 256);
    auto content = tolvo::parse_word_streams(bytes.substr(1, split), bytes.substr(1 + split));
    if (content) (void)tolvo::TextModel::build(tolvo::layout_doc_text(*content));
    return 0;
}
