// An HTML page read as prose: its body drafts, its head metadata and the built model. Drafts
// keep what the reader promises (heading levels 1 to 6, non-empty trimmed ids, link targets
// and anchors), and every model node answers its children, text and targets.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "core/text/white_space.h"
#include "text/readers/html/html_text.h"

namespace {

bool trimmed_text(std::string_view text) { return !text.empty() && tolvo::trim_white_space(text) == text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tolvo::html::HtmlDocument doc = tolvo::html::read_html_document(text);
    for (const tolvo::DraftBlock& block : tolvo::walk_html_body(doc)) {
        if (const auto* h = std::get_if<tolvo::draft::Heading>(&block); h && (h->level < 1 || h->level > 6))
            __builtin_trap();
        if (const auto* id = std::get_if<tolvo::draft::Id>(&block); id && !trimmed_text(id->id)) __builtin_trap();
        if (const auto* a = std::get_if<tolvo::draft::Anchor>(&block); a && !trimmed_text(a->id)) __builtin_trap();
        if (const auto* r = std::get_if<tolvo::draft::Ref>(&block); r && !trimmed_text(r->target)) __builtin_trap();
    }
    const tolvo::DocumentMeta meta = tolvo::read_html_meta(doc);
    if (meta.title && meta.title->empty()) __builtin_trap();
    if (const std::optional<std::string> base = tolvo::html_base_href(doc); base && !trimmed_text(*base)) __builtin_trap();
    const tolvo::TextModel model = tolvo::read_html_text(text);
    for (tolvo::NodeId node = 0; node < model.blocks.size(); ++node) {
        (void)model.children(node);
        (void)model.default_value(node);
        (void)model.property(node, "text");
        (void)model.resolve(node, "target", std::nullopt);
        (void)model.resolve_all(node, "target", std::nullopt);
    }
    return 0;
}
