// Lowering: the syntax tree of one file read, node by node, by its
// language's reading into the flat list from which the code model is built.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "code/tree/syntax_tree.h"

namespace tolvo {

enum class CodeLanguage : std::uint8_t { Rust, Python, JavaScript, C };

// By an ASCII-lowered extension: rs, py, js, mjs, cjs, jsx, c, h.
std::optional<CodeLanguage> language_for_extension(std::string_view extension);
// "rust", "python", "javascript", "c".
std::string_view language_name(CodeLanguage language);

using TraitList = std::span<const std::string_view>;

// What a reading gives for one syntax node it accepts.
struct NodeReading {
    std::optional<std::uint64_t> arity;
    std::optional<std::string> name;
    std::optional<std::string> signature;
    std::optional<std::string> doc;
    std::optional<std::string> callee;
    std::string_view construct;
    TraitList traits;
};

struct LoweredNode {
    std::optional<std::uint64_t> parent;  // index in the list of the nearest kept ancestor
    NodeReading reading;
    std::string kind;
    std::uint64_t start_byte = 0;
    std::uint64_t end_byte = 0;
    std::uint64_t start_line = 0;
    std::uint64_t end_line = 0;
};

using NodeReader = std::optional<NodeReading> (*)(const TreeSitterAdapter& tree, NodeId node);

std::vector<LoweredNode> lower(const TreeSitterAdapter& tree, CodeLanguage language);

std::optional<NodeReading> lower_python_node(const TreeSitterAdapter& tree, NodeId node);
std::optional<NodeReading> lower_c_node(const TreeSitterAdapter& tree, NodeId node);
std::optional<NodeReading> lower_javascript_node(const TreeSitterAdapter& tree, NodeId node);
std::optional<NodeReading> lower_rust_node(const TreeSitterAdapter& tree, NodeId node);

// The readings the four languages share.
std::optional<std::string> field_text(const TreeSitterAdapter& tree, NodeId node, std::string_view field);
// The name a value takes from the binding it is assigned to: container kind,
// name field, value field, accepted kinds of the name.
std::optional<std::string> assigned_name(const TreeSitterAdapter& tree, NodeId node, std::string_view container,
                                         std::string_view name_field, std::string_view value_field,
                                         std::span<const std::string_view> accepted);
std::uint64_t parameter_count(const TreeSitterAdapter& tree, NodeId parameters);
// The "parameters" field's count of parameters, or none without the field.
std::optional<std::uint64_t> parameters_arity(const TreeSitterAdapter& tree, NodeId node);
// The text before the body, on one line, trailing colons removed.
std::optional<std::string> head_signature(const TreeSitterAdapter& tree, NodeId node);

// Which comments above a definition document it.
enum class DocAcceptance : std::uint8_t { Any, DoubleStar, RustDoc };
std::optional<std::string> leading_doc_comment(const TreeSitterAdapter& tree, NodeId node,
                                               std::span<const std::string_view> comment_kinds,
                                               std::span<const std::string_view> skipped_kinds,
                                               DocAcceptance acceptance);
std::string clean_comment_text(std::string_view text);

bool kind_in(std::string_view kind, std::span<const std::string_view> kinds);

}  // namespace tolvo
