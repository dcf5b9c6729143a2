// Source texts through each grammar into the syntax tree, its lowering and
// the code model; every node's locator and links must stay inside the arena.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "code/model/code_model.h"
#include "code/tree/syntax_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr std::array<std::string_view, 4> kExtensions{"py", "c", "js", "rs"};
    const std::string_view extension = kExtensions[data[0] % kExtensions.size()];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::expected<tolvo::TreeSitterAdapter, tolvo::TreeSitterError> tree = tolvo::tree_from_parse(text, extension);
    if (!tree) __builtin_trap();
    for (tolvo::NodeId n = 0; n < tree->size() && n < 256; ++n) {
        (void)tree->locator(n);
        (void)tree->default_value(n);
        for (const tolvo::SyntaxFieldEntry& entry : tree->field_entries(n))
            if (!tree->property(n, tree->field_name(entry))) __builtin_trap();
    }
    std::expected<tolvo::CodeModel, tolvo::CodeError> model = tolvo::build_code_model(text, extension);
    if (!model) __builtin_trap();
    for (tolvo::NodeId n = 0; n < model->nodes().size() && n < 256; ++n) {
        (void)model->locator(n);
        (void)model->default_value(n);
        for (const tolvo::Link& link : model->links(n))
            if (!model->contains(link.node)) __builtin_trap();
        for (const tolvo::Link& link : model->backlinks(n))
            if (!model->contains(link.node)) __builtin_trap();
    }
    return 0;
}
