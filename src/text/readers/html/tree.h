// What the body walk, the table reader and the head reader ask of a parsed page: element
// names sorted into what the walk does with them, attributes by name, note roles, and the
// inline text of an element with the notes, links and ids met in it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/html/document.h"

namespace tolvo::html_text {

// What an element is to the body walk, by its name.
enum class WalkClass : std::uint8_t {
    Other, Skipped, Heading, ParagraphLike, Pre, Table, Blockquote, Figure,
    UnorderedList, OrderedList, Item, DefinitionList, Rule, LineBreak, Container, Math,
};

struct NoteRole {
    enum Kind : std::uint8_t { None, Reference, Body } role = None;
    std::string label;
    std::uint8_t note_kind = 0;  // 0 footnote, 1 endnote, 2 aside
};

struct InlinePiece {
    enum Kind : std::uint8_t { NoteMarker, InlineNote, Link, IdMarker } kind = NoteMarker;
    std::string label;  // the note label, the link's href or the id
    std::string text;   // an inline note's or a link's own text, as collected
    std::uint8_t note_kind = 0;
};

struct InlineContent {
    std::string text;
    std::vector<InlinePiece> pieces;
};

class HtmlTree {
public:
    explicit HtmlTree(const html::HtmlDocument& doc);

    const html::HtmlDocument& doc() const { return doc_; }
    std::string_view name(std::uint32_t node) const;
    WalkClass walk_class(std::uint32_t node) const;
    std::optional<std::string_view> attribute(std::uint32_t node, std::string_view name) const;
    // The trimmed value of the attribute; none when absent or only white space.
    std::optional<std::string_view> trimmed_attribute(std::uint32_t node, std::string_view name) const;

    NoteRole note_role(std::uint32_t node) const;
    bool is_hidden(std::uint32_t node) const;

    // The texts and pieces below `node` (the node itself is not examined); with `pieces`
    // false only the text is gathered.
    InlineContent collect_inline(std::uint32_t node, bool pieces) const;
    std::string inline_text(std::uint32_t node) const { return collect_inline(node, false).text; }

    // The text a formula stands for in its sentence: its "alttext" when it has one, else the
    // text of its content without the annotations.
    std::string math_text(std::uint32_t math) const;

    // Whether a heading, or more than one paragraph, stands somewhere below the node (outside
    // what the walk drops): a table cell holding them lays out prose, not data (a data cell
    // may wrap its text in one paragraph).
    bool holds_prose_blocks(std::uint32_t node) const;

    // The element children of a node, in document order.
    std::span<const std::uint32_t> children(std::uint32_t node) const { return doc_.children(doc_.nodes[node]); }

private:
    bool in_sectioning_element(std::uint32_t node) const;

    const html::HtmlDocument& doc_;
    std::vector<WalkClass> classes_;  // by name id
    mutable std::vector<std::uint8_t> prose_blocks_;  // by node, made the first time it is asked
};

// Whether the list, split at Unicode white space, holds the token.
bool has_token(std::string_view list, std::string_view token);

// The tokens of a list split at Unicode white space.
std::vector<std::string_view> white_space_tokens(std::string_view list);

}  // namespace tolvo::html_text
