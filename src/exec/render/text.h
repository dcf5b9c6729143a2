// The koine text writer: the subtree under one node as text blocks in the markdown, html, text or
// vemra layout. It knows the block words of document trees (section, paragraph, blockquote,
// verbatim, lists and their items, sentences, tokens) and writes a node of any other name as a
// paragraph of its text, so every source renders; it reads the source only through the adapter.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapter/adapter.h"
#include "exec/render/closings.h"

namespace tolvo {

// One rendering: the borrowed adapter, the kind, and the number of vemra sections open around the
// node being written (only the vemra kind changes it).
struct KoineWriter {
  const Adapter& adapter;
  RenderKind kind;
  unsigned section_depth = 0;
};

// Blocks carry no line feed at their end.
using KoineBlocks = std::vector<std::string>;

// Deeper nodes are not descended into: they give a paragraph of their own text.
inline constexpr unsigned kKoineMaxDepth = 128;

// The node's blocks; the top call passes level 1 and depth 0.
KoineBlocks koine_blocks(KoineWriter& writer, NodeId node, unsigned level, unsigned depth);
// The blocks of every child in order, each at the same level and one deeper.
KoineBlocks koine_child_blocks(KoineWriter& writer, NodeId node, unsigned level, unsigned depth);
// A list item: its own text, then its children's blocks.
KoineBlocks koine_item_blocks(KoineWriter& writer, NodeId item, unsigned depth);
// A list as one text, and as blocks (its "lemma" as a paragraph before it).
std::string koine_list(KoineWriter& writer, NodeId list, bool ordered, unsigned depth);
KoineBlocks koine_list_blocks(KoineWriter& writer, NodeId list, bool ordered, unsigned depth);
std::string koine_verbatim(KoineWriter& writer, NodeId node);

// html: "<p>", the escaped text, "</p>"; every other kind the text unchanged.
std::string koine_paragraph(RenderKind kind, std::string_view text);
// "&", "<" and ">" as entities; quotes stay (the text is element content).
std::string koine_escape(std::string_view text);
// The text with "— " in front unless it already begins with a dash.
std::string koine_attribution(std::string_view text);
// Blocks joined by a blank line, or by one line feed before a block that starts a list line
// ("- " or digits and ". "), so nested lists stay together.
std::string koine_join_blocks(const KoineBlocks& blocks);
// Every line prefixed (the first with `first`, the rest with `other`) and stripped of trailing
// white space; the empty text gives `first` stripped.
std::string prefix_lines(std::string_view text, std::string_view first, std::string_view other);

// The node's default value as text: none gives the empty text, a text itself, another value its
// display text.
std::string node_text(const Adapter& adapter, NodeId node);
// The part of the node's text that belongs to no child: without the heading ("lemma") before it
// and the children's texts and attribution after it, and without trailing white space.
std::string own_text(const Adapter& adapter, NodeId node);
// The node's property when it is a non-empty text; anything else counts as absent.
std::optional<std::string> text_property(const Adapter& adapter, NodeId node, std::string_view name);

// The subtree under the node in the kind: CoNLL-U for conllu, else the koine blocks joined by a
// blank line (vemra behind its header line when not empty). No final line feed.
std::string render_node(const Adapter& adapter, NodeId node, RenderKind kind);

}  // namespace tolvo
