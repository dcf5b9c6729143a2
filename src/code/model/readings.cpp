// The readings the four languages share: fields, binding names, parameter
// counts, head signatures and doc comments.
#include <algorithm>

#include "code/model/lowering.h"
#include "core/text/white_space.h"

namespace tolvo {

namespace {

// The text with each run of white space made one blank, none at the ends.
std::string collapse_white_space(std::string_view text) {
    std::string out;
    bool pending = false;
    while (!text.empty()) {
        if (const std::size_t space = white_space_prefix(text); space > 0) {
            pending = !out.empty();
            text.remove_prefix(space);
            continue;
        }
        if (pending) out.push_back(' ');
        pending = false;
        out.push_back(text.front());
        text.remove_prefix(1);
    }
    return out;
}

bool accepted(std::string_view text, DocAcceptance acceptance) {
    switch (acceptance) {
        case DocAcceptance::Any: return true;
        case DocAcceptance::DoubleStar: return text.starts_with("/**");
        case DocAcceptance::RustDoc: break;
    }
    return text.starts_with("///") || text.starts_with("/**");
}

std::string_view clean_comment_line(std::string_view line) {
    line = trim_white_space(line);
    if (line.ends_with("*/")) line.remove_suffix(2);
    if (line.starts_with("///") || line.starts_with("//!") || line.starts_with("/**"))
        line.remove_prefix(3);
    else if (line.starts_with("/*") || line.starts_with("//"))
        line.remove_prefix(2);
    else if (line.starts_with("#"))
        line.remove_prefix(1);
    while (line.starts_with("*")) line.remove_prefix(1);
    return trim_white_space(line);
}

}  // namespace

bool kind_in(std::string_view kind, std::span<const std::string_view> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

std::optional<std::string> field_text(const TreeSitterAdapter& tree, NodeId node, std::string_view field) {
    const std::optional<NodeId> child = tree.field_child(node, field);
    if (!child) return std::nullopt;
    return std::string(tree.node_text(*child));
}

std::optional<std::string> assigned_name(const TreeSitterAdapter& tree, NodeId node, std::string_view container,
                                         std::string_view name_field, std::string_view value_field,
                                         std::span<const std::string_view> accepted_kinds) {
    const std::uint32_t parent = tree.node(node).parent;
    if (parent == kNoParent || tree.kind(parent) != container) return std::nullopt;
    if (tree.field_child(parent, value_field) != std::optional<NodeId>(node)) return std::nullopt;
    const std::optional<NodeId> target = tree.field_child(parent, name_field);
    if (!target || !kind_in(tree.kind(*target), accepted_kinds)) return std::nullopt;
    return std::string(tree.node_text(*target));
}

std::uint64_t parameter_count(const TreeSitterAdapter& tree, NodeId parameters) {
    std::uint64_t count = 0;
    for (std::uint32_t child : tree.child_ids(parameters)) {
        if (tree.kind(child) == "parameter_declaration" && trim_white_space(tree.node_text(child)) == "void") continue;
        ++count;
    }
    return count;
}

std::optional<std::uint64_t> parameters_arity(const TreeSitterAdapter& tree, NodeId node) {
    const std::optional<NodeId> parameters = tree.field_child(node, "parameters");
    if (!parameters) return std::nullopt;
    return parameter_count(tree, *parameters);
}

std::optional<std::string> head_signature(const TreeSitterAdapter& tree, NodeId node) {
    const std::optional<NodeId> body = tree.field_child(node, "body");
    if (!body) return std::nullopt;
    const SyntaxNode& n = tree.node(node);
    const std::uint64_t end = std::clamp<std::uint64_t>(tree.node(*body).start_byte, n.start_byte, n.end_byte);
    const std::string_view text = tree.text();
    const std::size_t from = std::min<std::size_t>(n.start_byte, text.size());
    const std::size_t to = std::min<std::size_t>(end, text.size());
    std::string head = collapse_white_space(text.substr(from, to - from));
    std::string_view trimmed = trim_trailing_white_space(head);
    while (trimmed.ends_with(':')) trimmed.remove_suffix(1);
    trimmed = trim_trailing_white_space(trimmed);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> leading_doc_comment(const TreeSitterAdapter& tree, NodeId node,
                                               std::span<const std::string_view> comment_kinds,
                                               std::span<const std::string_view> skipped_kinds,
                                               DocAcceptance acceptance) {
    const std::uint32_t parent = tree.node(node).parent;
    if (parent == kNoParent) return std::nullopt;
    const std::span<const std::uint32_t> siblings = tree.child_ids(parent);
    const auto at = std::find(siblings.begin(), siblings.end(), node);
    if (at == siblings.end()) return std::nullopt;
    std::uint64_t line = tree.start_line(node);
    std::vector<std::string_view> collected;
    for (auto it = at; it != siblings.begin();) {
        const std::uint32_t sibling = *--it;
        const std::string_view kind = tree.kind(sibling);
        if (kind_in(kind, skipped_kinds)) {
            line = tree.start_line(sibling);
            continue;
        }
        if (!kind_in(kind, comment_kinds)) break;
        const std::string_view text = tree.node_text(sibling);
        if (tree.end_line(sibling) + 1 < line || !accepted(text, acceptance)) break;
        collected.push_back(text);
        line = tree.start_line(sibling);
    }
    if (collected.empty()) return std::nullopt;
    std::string joined;
    for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
        if (!joined.empty()) joined.push_back('\n');
        joined.append(*it);
    }
    std::string doc = clean_comment_text(joined);
    if (doc.empty()) return std::nullopt;
    return doc;
}

std::string clean_comment_text(std::string_view text) {
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t feed = text.find('\n');
        lines.push_back(clean_comment_line(text.substr(0, feed)));
        if (feed == std::string_view::npos) break;
        text.remove_prefix(feed + 1);
    }
    std::size_t first = 0;
    std::size_t last = lines.size();
    while (first < last && lines[first].empty()) ++first;
    while (last > first && lines[last - 1].empty()) --last;
    std::string out;
    for (std::size_t i = first; i < last; ++i) {
        if (i > first) out.push_back('\n');
        out.append(lines[i]);
    }
    return out;
}

}  // namespace tolvo
