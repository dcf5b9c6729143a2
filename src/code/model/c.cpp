// The C reading: names sit inside declarators, which are looked through, and
// every comment directly above a definition documents it.
#include "code/model/constructs.h"
#include "code/model/lowering.h"

namespace tolvo {

namespace {

using namespace constructs;

constexpr std::array<std::string_view, 1> kCComments{"comment"};

std::optional<std::string> c_doc(const TreeSitterAdapter& tree, NodeId node) {
    return leading_doc_comment(tree, node, kCComments, {}, DocAcceptance::Any);
}

std::optional<std::string> c_declarator_name(const TreeSitterAdapter& tree, NodeId node) {
    std::optional<NodeId> at = tree.field_child(node, "declarator");
    // Each step goes one level down, so the walk ends within the tree.
    while (at) {
        const std::string_view kind = tree.kind(*at);
        if (kind == "identifier" || kind == "type_identifier" || kind == "field_identifier")
            return std::string(tree.node_text(*at));
        if (std::optional<NodeId> inner = tree.field_child(*at, "declarator")) {
            at = inner;
        } else if (kind.ends_with("_declarator") && tree.child_ids(*at).size() == 1) {
            at = tree.child_ids(*at)[0];
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> c_arity(const TreeSitterAdapter& tree, NodeId function) {
    for (std::optional<NodeId> at = tree.field_child(function, "declarator"); at;
         at = tree.field_child(*at, "declarator")) {
        if (tree.kind(*at) == "function_declarator") {
            const std::optional<NodeId> parameters = tree.field_child(*at, "parameters");
            if (!parameters) return std::nullopt;
            return parameter_count(tree, *parameters);
        }
    }
    return std::nullopt;
}

NodeReading named(std::string_view construct, TraitList traits, std::optional<std::string> name,
                  std::optional<std::string> doc) {
    NodeReading reading = plain(construct, traits);
    reading.name = std::move(name);
    reading.doc = std::move(doc);
    return reading;
}

}  // namespace

std::optional<NodeReading> lower_c_node(const TreeSitterAdapter& tree, NodeId node) {
    const std::string_view kind = tree.kind(node);
    if (kind == "function_definition") {
        NodeReading reading = named("function", kFunctionTraits, c_declarator_name(tree, node), c_doc(tree, node));
        reading.signature = head_signature(tree, node);
        reading.arity = c_arity(tree, node);
        return reading;
    }
    if (kind == "struct_specifier" || kind == "union_specifier" || kind == "enum_specifier") {
        std::optional<std::string> name = field_text(tree, node, "name");
        if (!name || !tree.field_child(node, "body")) return std::nullopt;
        return named("type", kTypeTraits, std::move(name), c_doc(tree, node));
    }
    if (kind == "type_definition") return named("type", kTypeTraits, c_declarator_name(tree, node), c_doc(tree, node));
    if (kind == "field_declaration") return named("field", {}, c_declarator_name(tree, node), c_doc(tree, node));
    if (kind == "enumerator") return named("field", {}, field_text(tree, node, "name"), std::nullopt);
    if (kind == "preproc_def" || kind == "preproc_function_def")
        return named("constant", {}, field_text(tree, node, "name"), c_doc(tree, node));
    if (kind == "preproc_include") return plain("import", kImportTraits);
    if (kind == "call_expression") return call(field_text(tree, node, "function"));
    if (kind == "if_statement") return plain("if", kConditionalTraits);
    if (kind == "else_clause") return plain("else");
    if (kind == "switch_statement") return plain("switch", kConditionalTraits);
    if (kind == "for_statement") return plain("for", kLoopTraits);
    if (kind == "while_statement" || kind == "do_statement") return plain("while", kLoopTraits);
    return std::nullopt;
}

}  // namespace tolvo
