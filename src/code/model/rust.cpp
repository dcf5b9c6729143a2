// The Rust reading: items share one reading, an impl block is named after
// the type it implements for, and /// or /** comments above an item document
// it across its attributes.
#include "code/model/constructs.h"
#include "code/model/lowering.h"

namespace tolvo {

namespace {

using namespace constructs;

constexpr std::array<std::string_view, 2> kRustComments{"line_comment", "block_comment"};
constexpr std::array<std::string_view, 1> kRustSkipped{"attribute_item"};

std::optional<std::string> rust_doc(const TreeSitterAdapter& tree, NodeId node) {
    return leading_doc_comment(tree, node, kRustComments, kRustSkipped, DocAcceptance::RustDoc);
}

NodeReading rust_named_item(const TreeSitterAdapter& tree, NodeId node, std::string_view construct,
                            TraitList traits) {
    NodeReading reading = plain(construct, traits);
    reading.name = field_text(tree, node, "name");
    reading.signature = head_signature(tree, node);
    reading.doc = rust_doc(tree, node);
    return reading;
}

std::optional<std::string> impl_type_name(const TreeSitterAdapter& tree, NodeId impl) {
    std::optional<NodeId> type = tree.field_child(impl, "type");
    if (!type) return std::nullopt;
    if (tree.kind(*type) == "generic_type")
        if (std::optional<NodeId> inner = tree.field_child(*type, "type")) type = inner;
    return std::string(tree.node_text(*type));
}

NodeReading with_doc(const TreeSitterAdapter& tree, NodeId node, std::string_view construct) {
    NodeReading reading = plain(construct);
    reading.name = field_text(tree, node, "name");
    reading.doc = rust_doc(tree, node);
    return reading;
}

}  // namespace

std::optional<NodeReading> lower_rust_node(const TreeSitterAdapter& tree, NodeId node) {
    const std::string_view kind = tree.kind(node);
    if (kind == "function_item") {
        NodeReading reading = rust_named_item(tree, node, "function", kFunctionTraits);
        reading.arity = parameters_arity(tree, node);
        return reading;
    }
    if (kind == "struct_item" || kind == "enum_item" || kind == "union_item" || kind == "trait_item" ||
        kind == "type_item")
        return rust_named_item(tree, node, "type", kTypeTraits);
    if (kind == "mod_item") return rust_named_item(tree, node, "module", kModuleTraits);
    if (kind == "impl_item") {
        NodeReading reading = plain("impl");
        reading.name = impl_type_name(tree, node);
        reading.signature = head_signature(tree, node);
        reading.doc = rust_doc(tree, node);
        return reading;
    }
    if (kind == "const_item" || kind == "static_item") return with_doc(tree, node, "constant");
    if (kind == "field_declaration" || kind == "enum_variant") return with_doc(tree, node, "field");
    if (kind == "closure_expression") {
        NodeReading reading =
            function_or_lambda(assigned_name(tree, node, "let_declaration", "pattern", "value", kIdentifier));
        reading.arity = parameters_arity(tree, node);
        return reading;
    }
    if (kind == "call_expression") return call(field_text(tree, node, "function"));
    if (kind == "macro_invocation") return call(field_text(tree, node, "macro"));
    if (kind == "use_declaration") return plain("import", kImportTraits);
    if (kind == "if_expression") return plain("if", kConditionalTraits);
    if (kind == "else_clause") return plain("else");
    if (kind == "match_expression") return plain("switch", kConditionalTraits);
    if (kind == "for_expression") return plain("for", kLoopTraits);
    if (kind == "while_expression") return plain("while", kLoopTraits);
    if (kind == "loop_expression") return plain("loop", kLoopTraits);
    return std::nullopt;
}

}  // namespace tolvo
