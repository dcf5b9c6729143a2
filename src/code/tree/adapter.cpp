// The syntax tree as an adapter: each kept node named and marked by its
// kind, its fields as properties giving their child's text.
#include <algorithm>

#include <tree_sitter/api.h>

#include "code/tree/syntax_tree.h"
#include "core/target/path_parts.h"

namespace tolvo {

TreeSitterAdapter::TreeSitterAdapter(std::string text, const TSLanguage* language, SyntaxArena arena)
    : text_(std::move(text)), language_(language), arena_(std::move(arena)) {}

std::expected<TreeSitterAdapter, TreeSitterError> TreeSitterAdapter::open(const std::string& path,
                                                                          FileBytesReader read) {
    return open_with(path, DecodeOptions{}, read);
}

std::expected<TreeSitterAdapter, TreeSitterError> TreeSitterAdapter::open_with(const std::string& path,
                                                                               const DecodeOptions& options,
                                                                               FileBytesReader read) {
    const std::string extension = lower_extension(path).value_or("");
    std::expected<std::string, std::string> bytes = read(path);
    if (!bytes) return std::unexpected(TreeSitterError{TreeSitterError::Kind::Io, std::move(bytes.error())});
    const std::string shown = decode_with_encoding(path, utf8_encoding(), EncodingChoice::Default).text;
    std::expected<DecodedSource, SourceDecodeError> decoded = decode_source_text(options, shown, *bytes);
    if (!decoded)
        return std::unexpected(TreeSitterError{TreeSitterError::Kind::Decode, shown + ": " + decoded.error().message()});
    return parse_source_cached(decoded->text, extension);
}

std::string_view TreeSitterAdapter::kind(NodeId id) const {
    const char* name = ts_language_symbol_name(language_, node(id).symbol);
    return name == nullptr ? std::string_view() : std::string_view(name);
}

std::optional<std::string_view> TreeSitterAdapter::field(NodeId id) const {
    if (node(id).field_id == 0) return std::nullopt;
    const char* name = ts_language_field_name_for_id(language_, node(id).field_id);
    if (name == nullptr) return std::nullopt;
    return std::string_view(name);
}

std::span<const std::uint32_t> TreeSitterAdapter::child_ids(NodeId id) const {
    const SyntaxNode& n = node(id);
    return std::span<const std::uint32_t>(arena_.children).subspan(n.first_child, n.child_count);
}

std::span<const SyntaxFieldEntry> TreeSitterAdapter::field_entries(NodeId id) const {
    const SyntaxNode& n = node(id);
    return std::span<const SyntaxFieldEntry>(arena_.fields).subspan(n.first_field, n.field_count);
}

std::string_view TreeSitterAdapter::field_name(const SyntaxFieldEntry& entry) const {
    const char* name = ts_language_field_name_for_id(language_, entry.field_id);
    return name == nullptr ? std::string_view() : std::string_view(name);
}

std::optional<NodeId> TreeSitterAdapter::field_child(NodeId id, std::string_view name) const {
    for (const SyntaxFieldEntry& entry : field_entries(id))
        if (field_name(entry) == name) return child_ids(id)[entry.position];
    return std::nullopt;
}

std::string_view TreeSitterAdapter::node_text(NodeId id) const {
    const std::size_t start = std::min<std::size_t>(node(id).start_byte, text_.size());
    const std::size_t end = std::min<std::size_t>(node(id).end_byte, text_.size());
    return std::string_view(text_).substr(start, end > start ? end - start : 0);
}

std::string TreeSitterAdapter::locator(NodeId id) const {
    std::vector<std::string> labels;
    for (NodeId at = id; node(at).parent != kNoParent; at = node(at).parent)
        labels.push_back(std::string(kind(at)) + ":" + std::to_string(start_line(at)));
    std::string out;
    for (auto it = labels.rbegin(); it != labels.rend(); ++it) out += "/" + *it;
    return out.empty() ? "/" : out;
}

std::vector<NodeId> TreeSitterAdapter::children(NodeId node) const {
    const std::span<const std::uint32_t> ids = child_ids(node);
    return std::vector<NodeId>(ids.begin(), ids.end());
}

std::optional<std::string> TreeSitterAdapter::name(NodeId node) const {
    if (node == 0) return std::nullopt;
    return std::string(kind(node));
}

std::optional<NodeId> TreeSitterAdapter::parent(NodeId node) const {
    const std::uint32_t up = this->node(node).parent;
    if (up == kNoParent) return std::nullopt;
    return up;
}

std::vector<std::string> TreeSitterAdapter::traits(NodeId node) const { return {std::string(kind(node))}; }

std::optional<Value> TreeSitterAdapter::property(NodeId node, std::string_view name) const {
    const std::optional<NodeId> child = field_child(node, name);
    if (!child) return std::nullopt;
    return Value::make_text(std::string(node_text(*child)));
}

std::vector<std::string> TreeSitterAdapter::member_names(NodeId node) const {
    std::vector<std::string> out;
    for (std::uint32_t child : child_ids(node)) {
        const std::string_view k = kind(child);
        if (std::find(out.begin(), out.end(), k) == out.end()) out.emplace_back(k);
    }
    return out;
}

std::vector<NodeId> TreeSitterAdapter::children_named(NodeId node, std::string_view name) const {
    std::vector<NodeId> out;
    for (std::uint32_t child : child_ids(node))
        if (kind(child) == name) out.push_back(child);
    return out;
}

bool TreeSitterAdapter::has_name(NodeId node, std::string_view name) const {
    return node != 0 && kind(node) == name;
}

bool TreeSitterAdapter::has_trait(NodeId node, std::string_view trait) const { return kind(node) == trait; }

std::optional<Value> TreeSitterAdapter::default_value(NodeId node) const {
    return Value::make_text(std::string(node_text(node)));
}

std::optional<Value> TreeSitterAdapter::metadata(NodeId node, std::string_view key) const {
    if (key == "kind") return Value::make_text(std::string(kind(node)));
    if (key == "field") {
        const std::optional<std::string_view> f = field(node);
        if (!f) return std::nullopt;
        return Value::make_text(std::string(*f));
    }
    if (key == "start-line") return Value::make_int(static_cast<std::int64_t>(start_line(node)));
    if (key == "end-line") return Value::make_int(static_cast<std::int64_t>(end_line(node)));
    if (key == "n-children") return Value::make_int(static_cast<std::int64_t>(this->node(node).child_count));
    return std::nullopt;
}

bool TreeSitterAdapter::contains(NodeId node) const { return node < arena_.nodes.size(); }

}  // namespace tolvo
