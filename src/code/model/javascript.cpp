// The JavaScript reading: anonymous functions and classes take the name of
// the variable or plain assignment they are bound to; /** comments document.
#include "code/model/constructs.h"
#include "code/model/lowering.h"

namespace tolvo {

namespace {

using namespace constructs;

constexpr std::array<std::string_view, 1> kJsComments{"comment"};
constexpr std::array<std::string_view, 1> kJsSkipped{"decorator"};

std::optional<std::string> js_doc(const TreeSitterAdapter& tree, NodeId node) {
    return leading_doc_comment(tree, node, kJsComments, kJsSkipped, DocAcceptance::DoubleStar);
}

std::optional<std::string> binding_name(const TreeSitterAdapter& tree, NodeId node) {
    if (std::optional<std::string> name = assigned_name(tree, node, "variable_declarator", "name", "value", kIdentifier))
        return name;
    return assigned_name(tree, node, "assignment_expression", "left", "right", kIdentifier);
}

}  // namespace

std::optional<NodeReading> lower_javascript_node(const TreeSitterAdapter& tree, NodeId node) {
    const std::string_view kind = tree.kind(node);
    if (kind == "function_declaration" || kind == "generator_function_declaration" || kind == "method_definition") {
        NodeReading reading = plain("function", kFunctionTraits);
        reading.name = field_text(tree, node, "name");
        reading.signature = head_signature(tree, node);
        reading.doc = js_doc(tree, node);
        reading.arity = parameters_arity(tree, node);
        return reading;
    }
    if (kind == "function_expression" || kind == "function" || kind == "arrow_function") {
        NodeReading reading = function_or_lambda(binding_name(tree, node));
        reading.signature = head_signature(tree, node);
        reading.arity = parameters_arity(tree, node);
        return reading;
    }
    if (kind == "class_declaration" || kind == "class_expression" || kind == "class") {
        NodeReading reading = plain("type", kTypeTraits);
        reading.name = field_text(tree, node, "name");
        if (!reading.name) reading.name = binding_name(tree, node);
        reading.signature = head_signature(tree, node);
        reading.doc = js_doc(tree, node);
        return reading;
    }
    if (kind == "field_definition") {
        NodeReading reading = plain("field");
        reading.name = field_text(tree, node, "property");
        reading.doc = js_doc(tree, node);
        return reading;
    }
    if (kind == "call_expression") return call(field_text(tree, node, "function"));
    if (kind == "new_expression") return call(field_text(tree, node, "constructor"));
    if (kind == "import_statement") return plain("import", kImportTraits);
    if (kind == "if_statement") return plain("if", kConditionalTraits);
    if (kind == "else_clause") return plain("else");
    if (kind == "switch_statement") return plain("switch", kConditionalTraits);
    if (kind == "for_statement" || kind == "for_in_statement") return plain("for", kLoopTraits);
    if (kind == "while_statement" || kind == "do_statement") return plain("while", kLoopTraits);
    return std::nullopt;
}

}  // namespace tolvo
