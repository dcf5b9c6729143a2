// RTF reading: the bytes, given the header when they lack it, through the
// drafts and the model build; every text the model holds must be UTF-8,
// whatever code page and escapes the input carries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/encoding/encoding.h"
#include "text/readers/rtf/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvo;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!bytes.starts_with("{\\rtf")) bytes.insert(0, "{\\rtf1 ");
    std::expected<TextModel, NotRtfError> model = read_rtf_text(bytes);
    if (!model) __builtin_trap();
    for (BlockIndex b = 0; b < model->blocks.size(); ++b) {
        if (!is_utf8(model->text(b)) || !is_utf8(model->own_text(b))) __builtin_trap();
        (void)model->property(b, "text");
    }
    if (model->meta.title && !is_utf8(*model->meta.title)) __builtin_trap();
    return 0;
}
