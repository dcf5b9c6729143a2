// LaTeX source read as prose, and one fragment's plain text: every drafted
// text must be valid UTF-8 whatever the bytes, and every node of the model
// answers its children, text, anchor and targets.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/encoding/encoding.h"
#include "text/model/model.h"
#include "text/readers/latex/latex.h"

namespace {

void require_utf8(std::string_view text) {
    if (!tolvo::is_utf8(text)) __builtin_trap();
}

void check_text(const std::string& text) { require_utf8(text); }
void check_text(const std::optional<std::string>& text) {
    if (text) require_utf8(*text);
}
void check_text(const std::vector<std::vector<std::string>>& stanzas) {
    for (const std::vector<std::string>& lines : stanzas)
        for (const std::string& line : lines) require_utf8(line);
}
template <class Other>
void check_text(const Other&) {}

void check_draft(const tolvo::DraftBlock& draft) {
    std::visit(
        [](const auto& d) {
            if constexpr (requires { d.text; }) check_text(d.text);
            if constexpr (requires { d.target; }) check_text(d.target);
            if constexpr (requires { d.id; }) check_text(d.id);
            if constexpr (requires { d.key; }) check_text(d.key);
            if constexpr (requires { d.locator; }) check_text(d.locator);
            if constexpr (requires { d.strophes; }) check_text(d.strophes);
        },
        draft);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    require_utf8(tolvo::latex_plain_text(source));
    std::vector<tolvo::DraftBlock> drafts = tolvo::latex_to_drafts(source);
    for (const tolvo::DraftBlock& draft : drafts) check_draft(draft);
    const tolvo::TextModel model = tolvo::TextModel::build(std::move(drafts));
    for (tolvo::NodeId node = 0; node < model.blocks.size(); ++node) {
        (void)model.children(node);
        (void)model.text_node_path(node);
        (void)model.default_value(node);
        (void)model.property(node, "text");
        (void)model.property(node, "anchor");
        (void)model.resolve(node, "target", std::nullopt);
    }
    return 0;
}
