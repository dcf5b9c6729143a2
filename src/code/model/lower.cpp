#include "code/model/lowering.h"

namespace tolvo {

std::optional<CodeLanguage> language_for_extension(std::string_view extension) {
    if (extension == "rs") return CodeLanguage::Rust;
    if (extension == "py") return CodeLanguage::Python;
    if (extension == "js" || extension == "mjs" || extension == "cjs" || extension == "jsx")
        return CodeLanguage::JavaScript;
    if (extension == "c" || extension == "h") return CodeLanguage::C;
    return std::nullopt;
}

std::string_view language_name(CodeLanguage language) {
    switch (language) {
        case CodeLanguage::Rust: return "rust";
        case CodeLanguage::Python: return "python";
        case CodeLanguage::JavaScript: return "javascript";
        case CodeLanguage::C: break;
    }
    return "c";
}

namespace {

NodeReader reader_for(CodeLanguage language) {
    switch (language) {
        case CodeLanguage::Rust: return &lower_rust_node;
        case CodeLanguage::Python: return &lower_python_node;
        case CodeLanguage::JavaScript: return &lower_javascript_node;
        case CodeLanguage::C: break;
    }
    return &lower_c_node;
}

constexpr std::uint64_t kNone = ~std::uint64_t{0};

}  // namespace

std::vector<LoweredNode> lower(const TreeSitterAdapter& tree, CodeLanguage language) {
    const NodeReader read = reader_for(language);
    // Per syntax node: the list index of its nearest kept ancestor-or-self.
    std::vector<std::uint64_t> kept(tree.size(), kNone);
    std::vector<LoweredNode> out;
    for (NodeId id = 1; id < tree.size(); ++id) {
        const std::uint64_t inherited = kept[tree.node(id).parent];
        std::optional<NodeReading> reading = read(tree, id);
        if (!reading) {
            kept[id] = inherited;
            continue;
        }
        LoweredNode node;
        if (inherited != kNone) node.parent = inherited;
        node.reading = std::move(*reading);
        node.kind = std::string(tree.kind(id));
        node.start_byte = tree.node(id).start_byte;
        node.end_byte = tree.node(id).end_byte;
        node.start_line = tree.start_line(id);
        node.end_line = tree.end_line(id);
        kept[id] = out.size();
        out.push_back(std::move(node));
    }
    return out;
}

}  // namespace tolvo
