// The Python reading: definitions are documented by their docstrings' values,
// and a lambda takes the name of the plain variable it is assigned to.
#include "code/model/constructs.h"
#include "code/model/lowering.h"
#include "code/model/python_literal.h"

namespace tolvo {

namespace {

using namespace constructs;

std::optional<std::string> python_docstring(const TreeSitterAdapter& tree, NodeId definition) {
    const std::optional<NodeId> body = tree.field_child(definition, "body");
    if (!body) return std::nullopt;
    const std::span<const std::uint32_t> statements = tree.child_ids(*body);
    if (statements.empty() || tree.kind(statements[0]) != "expression_statement") return std::nullopt;
    const std::span<const std::uint32_t> parts = tree.child_ids(statements[0]);
    // A tuple of strings is no docstring.
    if (parts.size() != 1 || tree.kind(parts[0]) != "string") return std::nullopt;
    std::string doc = clean_python_doc(python_string_value(tree.node_text(parts[0])));
    if (doc.empty()) return std::nullopt;
    return doc;
}

NodeReading definition(const TreeSitterAdapter& tree, NodeId node, std::string_view construct, TraitList traits) {
    NodeReading reading = plain(construct, traits);
    reading.name = field_text(tree, node, "name");
    reading.signature = head_signature(tree, node);
    reading.doc = python_docstring(tree, node);
    return reading;
}

}  // namespace

std::optional<NodeReading> lower_python_node(const TreeSitterAdapter& tree, NodeId node) {
    const std::string_view kind = tree.kind(node);
    if (kind == "function_definition") {
        NodeReading reading = definition(tree, node, "function", kFunctionTraits);
        reading.arity = parameters_arity(tree, node);
        return reading;
    }
    if (kind == "class_definition") return definition(tree, node, "type", kTypeTraits);
    if (kind == "lambda") {
        NodeReading reading = function_or_lambda(assigned_name(tree, node, "assignment", "left", "right", kIdentifier));
        reading.arity = parameters_arity(tree, node);
        return reading;
    }
    if (kind == "call") return call(field_text(tree, node, "function"));
    if (kind == "import_statement" || kind == "import_from_statement") return plain("import", kImportTraits);
    if (kind == "if_statement" || kind == "elif_clause") return plain("if", kConditionalTraits);
    if (kind == "else_clause") return plain("else");
    if (kind == "match_statement") return plain("switch", kConditionalTraits);
    if (kind == "for_statement") return plain("for", kLoopTraits);
    if (kind == "while_statement") return plain("while", kLoopTraits);
    return std::nullopt;
}

}  // namespace tolvo
