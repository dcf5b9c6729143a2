// The OpenDocument reader's pieces: the package texts, the style facts, the
// body walk and the paragraph reader.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/xml/helpers.h"
#include "formats/xml/reader.h"
#include "text/model/records.h"
#include "text/readers/odt/odt.h"

namespace tolvo::odt {

// The three texts a document is read from, decoded.
struct OdtPackage {
    std::string content;
    std::optional<std::string> styles;
    std::optional<std::string> meta;
};

struct StyleInfo {
    std::optional<std::string> parent;
    std::optional<std::uint8_t> outline_level;
    bool quotation = false;
    bool emphasis = false;
    bool code = false;
};

struct OdtStyles {
    std::unordered_map<std::string, StyleInfo> paragraph_styles;
    std::unordered_map<std::string, StyleInfo> text_styles;
    std::unordered_map<std::string, std::unordered_map<std::uint8_t, bool>> list_styles;

    std::optional<std::uint8_t> paragraph_outline_level(const std::string& name) const;
    bool paragraph_is_quotation(const std::string& name) const;
    bool style_is_code(const std::string& name) const;
    bool style_is_emphasis(const std::string& name) const;
    bool list_level_ordered(const std::string& name, std::uint8_t level) const;
};

struct OdtNote {
    std::string id;
    std::uint32_t offset = 0;
    bool endnote = false;
    std::vector<DraftBlock> blocks;
};

struct OdtBuilder {
    std::vector<DraftBlock> blocks;
    std::vector<OdtNote> notes;
    const OdtStyles& styles;
    bool quotation_open = false;
};

namespace item {
struct NoteRef { std::string id; std::uint32_t offset = 0; bool endnote = false; };
struct IndexTerm { std::string term; };
struct Link { std::string target; std::string text; bool internal = false; };
struct Anchor { std::string name; };
struct Span { std::string name; std::uint32_t start = 0; std::uint32_t end = 0; };
}  // namespace item
using ParagraphItem = std::variant<item::NoteRef, item::IndexTerm, item::Link, item::Anchor, item::Span>;

struct OdtParagraph {
    std::string text;
    std::vector<ParagraphItem> items;
    std::optional<std::string> style_name;
    std::optional<std::string> anchor;
    std::optional<std::uint8_t> outline_level;
};

inline constexpr std::string_view kContent = "content.xml";

// Whether a trimmed mimetype names an OpenDocument text.
bool is_text_type(std::string_view type);
OdtError xml_error(const xml::Reader& reader, std::string_view part);
using xml::attr;
using xml::small_number;
bool is_skipped_element(std::string_view name);

std::expected<void, OdtError> read_odt_styles(std::string_view text, std::string_view part, OdtStyles& styles);
std::expected<std::vector<DraftBlock>, OdtError> read_odt_body(const OdtPackage& package);
// Reads the paragraph whose start tag `reader` has just given; `nesting` is
// how many note bodies enclose it.
std::expected<OdtParagraph, OdtError> read_odt_paragraph(OdtBuilder& builder, xml::Reader& reader,
                                                         std::string_view name, unsigned nesting);
// Appends the paragraph's anchor and items; offsets move by `shift`, where
// the paragraph's text lands in its container's text.
void emit_paragraph_items(std::vector<DraftBlock>& out, const OdtParagraph& p, std::uint32_t shift);
std::expected<std::optional<draft::Table>, OdtError> read_odt_table(OdtBuilder& builder, xml::Reader& reader);
DocumentMeta read_odt_meta(const std::optional<std::string>& text);

}  // namespace tolvo::odt
