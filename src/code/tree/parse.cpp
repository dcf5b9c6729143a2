// The parse: tree-sitter's tree walked once, iteratively, into the arena of
// its named nodes.
#include <limits>
#include <memory>

#include <tree_sitter/api.h>

#include "code/tree/ast_cache.h"
#include "code/tree/syntax_tree.h"
#include "core/codec/digest.h"
#include "core/syntax/token.h"

namespace tolvo {

namespace {

struct ParserDeleter {
    void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
struct TreeDeleter {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};

TreeSitterError no_grammar(std::string_view extension) {
    return TreeSitterError{TreeSitterError::Kind::NoGrammar, std::string(extension)};
}

// A cursor walk in pre-order that descends only into named nodes. The kept
// ids of the levels above the cursor sit in a vector, so deep nesting costs
// memory, not the call stack.
SyntaxArena walk_tree(TSTree* tree) {
    SyntaxArena arena;
    TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree));
    std::vector<std::uint32_t> levels;
    for (;;) {
        const TSNode node = ts_tree_cursor_current_node(&cursor);
        if (levels.empty() || ts_node_is_named(node)) {
            SyntaxNode kept;
            kept.symbol = ts_node_symbol(node);
            kept.field_id = levels.empty() ? 0 : ts_tree_cursor_current_field_id(&cursor);
            kept.parent = levels.empty() ? kNoParent : levels.back();
            kept.start_byte = ts_node_start_byte(node);
            kept.end_byte = ts_node_end_byte(node);
            kept.start_row = ts_node_start_point(node).row;
            kept.end_row = ts_node_end_point(node).row;
            const auto id = static_cast<std::uint32_t>(arena.nodes.size());
            arena.nodes.push_back(kept);
            if (ts_tree_cursor_goto_first_child(&cursor)) {
                levels.push_back(id);
                continue;
            }
        }
        // The next sibling, else the nearest ancestor's next sibling.
        for (;;) {
            if (levels.empty()) {
                ts_tree_cursor_delete(&cursor);
                link_arena(arena);
                return arena;
            }
            if (ts_tree_cursor_goto_next_sibling(&cursor)) break;
            ts_tree_cursor_goto_parent(&cursor);
            levels.pop_back();
        }
    }
}

}  // namespace

std::string TreeSitterError::text() const {
    switch (kind) {
        case Kind::NoGrammar: return "tree-sitter: no grammar for extension " + debug_quote_text(detail);
        case Kind::NoTree: return "tree-sitter: parse produced no tree";
        case Kind::Io:
        case Kind::Decode: break;
    }
    return "tree-sitter: " + detail;
}

void link_arena(SyntaxArena& arena) {
    std::vector<SyntaxNode>& nodes = arena.nodes;
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        SyntaxNode& parent = nodes[nodes[i].parent];
        ++parent.child_count;
        if (nodes[i].field_id != 0) ++parent.field_count;
    }
    std::uint32_t child_at = 0;
    std::uint32_t field_at = 0;
    for (SyntaxNode& node : nodes) {
        node.first_child = child_at;
        node.first_field = field_at;
        child_at += node.child_count;
        field_at += node.field_count;
        node.child_count = 0;
        node.field_count = 0;
    }
    arena.children.assign(child_at, 0);
    arena.fields.assign(field_at, SyntaxFieldEntry{});
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        SyntaxNode& parent = nodes[nodes[i].parent];
        if (nodes[i].field_id != 0)
            arena.fields[parent.first_field + parent.field_count++] =
                SyntaxFieldEntry{nodes[i].field_id, parent.child_count};
        arena.children[parent.first_child + parent.child_count++] = static_cast<std::uint32_t>(i);
    }
}

std::expected<TreeSitterAdapter, TreeSitterError> tree_from_parse(std::string_view text,
                                                                  std::string_view extension) {
    const std::optional<Grammar> grammar = grammar_for_extension(extension);
    if (!grammar) return std::unexpected(no_grammar(extension));
    const std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
    if (!ts_parser_set_language(parser.get(), grammar->language)) return std::unexpected(no_grammar(extension));
    // Offsets are 32-bit in the runtime: a longer text cannot be parsed.
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(TreeSitterError{TreeSitterError::Kind::NoTree, {}});
    const std::unique_ptr<TSTree, TreeDeleter> tree(
        ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<std::uint32_t>(text.size())));
    if (!tree) return std::unexpected(TreeSitterError{TreeSitterError::Kind::NoTree, {}});
    return TreeSitterAdapter(std::string(text), grammar->language, walk_tree(tree.get()));
}

std::expected<TreeSitterAdapter, TreeSitterError> parse_source_cached(std::string_view text,
                                                                      std::string_view extension) {
    const std::optional<std::string> dir = read_ast_cache_dir();
    const std::optional<Grammar> grammar = grammar_for_extension(extension);
    if (!dir || !grammar || grammar->id == 0) return tree_from_parse(text, extension);
    const Sha256Digest digest = sha256(text);
    if (std::optional<SyntaxArena> loaded = ast_cache::load(*dir, grammar->id, grammar->language, digest, text))
        return TreeSitterAdapter(std::string(text), grammar->language, std::move(*loaded));
    std::expected<TreeSitterAdapter, TreeSitterError> parsed = tree_from_parse(text, extension);
    if (parsed) ast_cache::store(*dir, parsed->arena(), grammar->id, grammar->language, digest, text.size());
    return parsed;
}

}  // namespace tolvo
