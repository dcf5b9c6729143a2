// The syntax tree of one source text: its named tree-sitter nodes in one
// flat arena, which is at once the input of the code model and the adapter
// that shows the raw tree to queries.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "code/tree/grammar.h"
#include "core/adapter/adapter.h"
#include "core/encoding/encoding.h"

namespace tolvo {

struct TreeSitterError {
    enum class Kind : std::uint8_t { Io, NoGrammar, Decode, NoTree };
    Kind kind = Kind::NoTree;
    std::string detail;  // Io: the system's text; NoGrammar: the extension; Decode: the message

    // "tree-sitter: ..." as each kind shows it.
    std::string text() const;
};

// One field of a node: a kept child under a field name, by its index in the
// node's children. Not named FieldEntry: the executor's record fields hold that
// name, and two types of one name in one program share their vectors' code.
struct SyntaxFieldEntry {
    std::uint16_t field_id = 0;  // the grammar's id of the name
    std::uint32_t position = 0;
};

inline constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;

// A node refers to ranges of the arena's flat child and field arrays, so no
// node owns a vector of its own. Offsets and rows are tree-sitter's own,
// which are 32-bit.
struct SyntaxNode {
    std::uint16_t symbol = 0;    // the grammar's symbol, which names the kind
    std::uint16_t field_id = 0;  // the field it stands under in its parent, 0 for none
    std::uint32_t parent = kNoParent;
    std::uint32_t first_child = 0;
    std::uint32_t child_count = 0;
    std::uint32_t first_field = 0;
    std::uint32_t field_count = 0;
    std::uint32_t start_byte = 0;
    std::uint32_t end_byte = 0;
    std::uint32_t start_row = 0;
    std::uint32_t end_row = 0;
};

// The nodes in pre-order (node 0 the root, a parent before its children),
// with the flat arrays their ranges index.
struct SyntaxArena {
    std::vector<SyntaxNode> nodes;
    std::vector<std::uint32_t> children;
    std::vector<SyntaxFieldEntry> fields;
};

// Fills every node's child and field ranges from the nodes' parents and
// field ids alone; the nodes must be in pre-order.
void link_arena(SyntaxArena& arena);

// Reads a file's whole bytes, or gives the system's error text.
using FileBytesReader = std::expected<std::string, std::string> (*)(const std::string& path);

class TreeSitterAdapter final : public Adapter {
public:
    TreeSitterAdapter(std::string text, const TSLanguage* language, SyntaxArena arena);

    // Reads, decodes (no label, no sniffer) and parses a file.
    static std::expected<TreeSitterAdapter, TreeSitterError> open(const std::string& path, FileBytesReader read);
    static std::expected<TreeSitterAdapter, TreeSitterError> open_with(const std::string& path,
                                                                       const DecodeOptions& options,
                                                                       FileBytesReader read);

    const std::string& text() const { return text_; }
    const TSLanguage* language() const { return language_; }
    const SyntaxArena& arena() const { return arena_; }
    std::size_t size() const { return arena_.nodes.size(); }
    const SyntaxNode& node(NodeId id) const { return arena_.nodes[id]; }

    std::string_view kind(NodeId id) const;
    // The field the node stands under in its parent.
    std::optional<std::string_view> field(NodeId id) const;
    std::span<const std::uint32_t> child_ids(NodeId id) const;
    std::span<const SyntaxFieldEntry> field_entries(NodeId id) const;
    std::string_view field_name(const SyntaxFieldEntry& entry) const;
    // The node's child under its first field of that name.
    std::optional<NodeId> field_child(NodeId id, std::string_view name) const;
    // The node's text, its span limited to the text.
    std::string_view node_text(NodeId id) const;
    std::uint64_t start_line(NodeId id) const { return std::uint64_t{node(id).start_row} + 1; }
    std::uint64_t end_line(NodeId id) const { return std::uint64_t{node(id).end_row} + 1; }

    // "/" then kind:line of each node from the top down to this one.
    std::string locator(NodeId id) const;

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    bool walks_for_references() const override { return true; }
    bool declares_references() const override { return false; }
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    std::vector<std::string> member_names(NodeId node) const override;
    std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
    bool has_name(NodeId node, std::string_view name) const override;
    bool has_trait(NodeId node, std::string_view trait) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    bool contains(NodeId node) const override;

private:
    std::string text_;
    const TSLanguage* language_;
    SyntaxArena arena_;
};

// The parse with no cache.
std::expected<TreeSitterAdapter, TreeSitterError> tree_from_parse(std::string_view text, std::string_view extension);
// The parse, through the syntax-tree cache when the thread has one.
std::expected<TreeSitterAdapter, TreeSitterError> parse_source_cached(std::string_view text,
                                                                      std::string_view extension);

}  // namespace tolvo
