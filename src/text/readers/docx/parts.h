// The pieces of the Word reader: the package step, the tables that styles
// and numbering fill, the body, paragraph and note readers, the
// bibliography sources and the core properties.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "formats/xml/helpers.h"
#include "formats/xml/reader.h"
#include "text/model/records.h"
#include "text/readers/docx/docx.h"
#include "text/readers/package/package.h"

namespace tolvo::docx {

// The "malformed OOXML in ..." error of a member's XML reader.
DocxError xml_error(const xml::Reader& reader, std::string_view member);

using xml::attr;
using xml::small_number;

using RelationshipTable = std::unordered_map<std::string, std::string>;

RelationshipTable read_relationships(std::string_view text);

struct StyleInfo {
    std::optional<std::string> based_on;
    std::optional<std::uint8_t> outline_level;
    bool quote = false;
};
using StyleTable = std::unordered_map<std::string, StyleInfo>;

struct NumberingTables {
    std::unordered_map<std::string, std::string> num_to_abstract;
    std::map<std::pair<std::string, std::uint8_t>, std::string> level_formats;
};

StyleTable read_docx_styles(std::string_view text);
NumberingTables read_docx_numbering(std::string_view text);
std::optional<std::uint8_t> style_outline_level(const StyleTable& styles, std::string id);
bool style_is_quote(const StyleTable& styles, std::string id);
// True for an ordered list, false for an unordered one.
bool list_is_ordered(const NumberingTables& numbering, const std::string& num_id, std::uint8_t level);

namespace item {
struct NoteRef { std::string id; bool endnote = false; };
struct IndexEntry { std::string term; };
struct Link { std::string target; std::string text; bool internal = false; };
struct Bookmark { std::string name; };
struct Citation { std::string tag; std::optional<std::string> page; };
}  // namespace item
using ParagraphItem = std::variant<item::NoteRef, item::IndexEntry, item::Link, item::Bookmark, item::Citation>;

struct DocxParagraph {
    std::string text;
    std::vector<ParagraphItem> items;
    std::optional<std::string> style;
    std::optional<std::string> num_id;
    std::uint8_t level = 0;
    std::optional<std::uint8_t> outline_level;
    std::optional<std::string> bookmark;
    // The text boxes anchored in the paragraph, each its "w:txbxContent" element in the part's
    // text: blocks of their own, read after the paragraph.
    std::vector<std::string_view> text_boxes;
};

// The complex fields open across paragraphs, innermost last, each known by
// its separate mark as a bibliography or not; an open bibliography's result
// is hidden, since the sources are read instead.
struct FieldState {
    enum Kind : std::uint8_t { kUnseparated, kOther, kBibliography };
    std::vector<Kind> open;
    std::size_t bibliographies = 0;
    bool suppressed() const { return bibliographies > 0; }
};

// Reads one "w:p" from just after its start tag to its end tag. Given the part's `text`, its text
// boxes are set apart; without it their text is the paragraph's.
std::expected<DocxParagraph, DocxError> read_docx_paragraph(xml::Reader& reader, std::string_view member,
                                                            const RelationshipTable& relationships,
                                                            FieldState& fields,
                                                            std::optional<std::string_view> text = std::nullopt);

struct LinkTarget { std::string target; bool internal = false; };
// A link being read, from where its text starts.
struct PendingLink {
    LinkTarget target;
    std::size_t start = 0;
};
// The target of the "w:hyperlink" the reader stands at: its bookmark, else its relationship's target.
std::optional<LinkTarget> hyperlink_target(const xml::Reader& reader, const RelationshipTable& relationships);
struct CitationField { std::string tag; std::optional<std::string> page; };
std::string field_keyword(std::string_view instruction);
std::optional<LinkTarget> parse_link_field(std::string_view instruction);
std::optional<std::string> parse_index_field(std::string_view instruction);
std::optional<CitationField> parse_citation_field(std::string_view instruction);

std::expected<std::vector<DraftBlock>, DocxError> read_docx_body(std::string_view text, std::string_view member,
                                                                 const StyleTable& styles,
                                                                 const NumberingTables& numbering,
                                                                 const RelationshipTable& relationships);
std::expected<void, DocxError> read_docx_notes(std::string_view text, std::string_view member,
                                               std::string_view note_element, std::uint8_t note_kind,
                                               std::vector<DraftBlock>& blocks);

std::vector<DraftBlock> read_docx_bibliography(std::string_view text);

std::expected<DocumentMeta, DocxError> read_docx_core_properties(std::string_view bytes,
                                                                  const std::optional<std::string>& label);

// The package opened as the reader opens it, and a member read as text.
std::expected<DocumentPackage, DocxError> open_docx_package(std::string_view bytes,
                                                            const std::optional<std::string>& label);
std::expected<std::optional<std::string>, DocxError> read_member_text(DocumentPackage& package,
                                                                      std::string_view name);

}  // namespace tolvo::docx
