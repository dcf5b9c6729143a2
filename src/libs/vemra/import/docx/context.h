// What the readers of the DOCX importer share: the package, the lookup
// tables read before the body, the state of one import, the shapes of the
// body walk's results, and the small token and node operations. Readers
// walk one part's token list by position: each takes the index just after a
// start tag and returns the index just after the element's end tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "libs/vemra/import/docx/docx.h"
#include "libs/vemra/import/tei/context.h"
#include "libs/vemra/import/xml/converting.h"
#include "libs/vemra/import/xml/token.h"
#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra::docx {

// Entry name (the stored bytes) to the entry's whole content.
using DocxPackage = std::map<std::string, std::string, std::less<>>;

struct DocxStyleMaps {
    std::map<std::string, std::uint8_t, std::less<>> outline_levels;
    std::map<std::string, std::string, std::less<>> based_on;
};

struct DocxNumberingMaps {
    std::map<std::string, std::string, std::less<>> abstract_of;
    std::map<std::string, std::map<std::uint8_t, std::string>, std::less<>> formats;
};

struct DocxRelationship {
    std::string target;
    bool external = false;
};
using DocxRelationships = std::map<std::string, DocxRelationship, std::less<>>;

// What a citation says of the work it cites; each part may be missing.
struct CitedWork {
    std::optional<std::string> uri;
    std::optional<std::string> doi;
    std::optional<std::string> title_year;  // the title, a line break, the year
};

// One complex field between its begin and end characters.
struct FieldState {
    std::string instruction;
    std::vector<EndoNode> result;
    bool in_result = false;
    // Set at the separator of a field whose instruction names a bibliography.
    bool bibliography = false;
};

struct NoteDefinition {
    std::string symbol;
    std::string onym;
    std::vector<ParaNode> body;
};

enum class NoteKind : std::uint8_t { Footnote, Endnote, Comment };

// One note part, tokenized at the first reference of its kind; each body
// is converted at the first reference of its id.
struct NoteBodies {
    std::vector<XmlToken> tokens;
    // Note id to the index after its body's Open; a later body replaces.
    std::map<std::string, std::size_t, std::less<>> starts;
    bool loaded = false;
};

struct DocxContext {
    DocxContext(const DocxPackage& package, const DocxPlatform& platform) : package(package), platform(platform) {}

    const DocxPackage& package;
    const DocxPlatform& platform;
    DocxStyleMaps styles;
    DocxNumberingMaps numbering;
    DocxRelationships relationships;
    std::vector<NoteDefinition> note_definitions;
    std::vector<MediaFile> media_files;
    std::vector<std::pair<std::string, ParaNode>> cited_entries;
    // Open complex fields, innermost last: a field may hold others.
    std::vector<FieldState> fields;
    NoteBodies notes[3];
    std::map<std::string, std::string, std::less<>> callouts;
    std::set<std::string, std::less<>> media_names;
    std::set<std::string, std::less<>> cited_keys;
    // The key given to each cited work and what names that work (its URI, DOI, title and year),
    // in the order first cited: Mendeley numbers the items of every field from ITEM-1 again.
    std::vector<std::pair<std::string, CitedWork>> cited_works;

    // Inside the shown result of a bibliography field, which shows nothing.
    bool in_bibliography() const;
};

enum class ParagraphKind : std::uint8_t {
    UnorderedItem = 0,
    OrderedItem = 1,
    Paragraph = 2,
    Heading = 3,
    Title = 4,
    Subtitle = 5,
    Author = 6,
    Abstract = 7,
    BlockQuotation = 8,
    CodeBlock = 9,
    Caption = 10,
};

struct DocxParagraph {
    std::vector<EndoNode> inline_nodes;
    std::vector<ParaNode> hoisted;
    ParagraphKind kind = ParagraphKind::Paragraph;
    std::uint8_t level = 0;
};

// A finished block (a table) or a paragraph still to be structured.
using DocxBlock = std::variant<ParaNode, DocxParagraph>;

// Token tests, shared with the TEI importer.
using tei::as_open;
using tei::skip_blanks;

// "docx import: " and the message.
VemraError docx_import_error(std::string message);
// "docx import: unterminated <name>".
VemraError docx_unterminated(std::string_view name);

// The value of the first attribute of that name, whatever its ASCII case.
std::optional<std::string_view> docx_attr(const XmlOpen& open, std::string_view name);
// The index after the Close matching the Open just before `start`.
Result<std::size_t> skip_docx_element(Tokens tokens, std::size_t start, std::string_view name);
// The decoded texts up to the first Close of that name (nesting not counted)
// and the index after it, or the end of the tokens.
std::pair<std::string, std::size_t> element_text(Tokens tokens, std::size_t start, std::string_view name);
// An optional "+", then ASCII digits only, at most 255.
std::optional<std::uint8_t> parse_small_number(std::string_view text);

EndoNode text_node(std::string text);
EndoNode make_monosim(std::string_view sim, std::string parameter);
ParaNode plain_paragraph(std::vector<EndoNode> nodes);
ParaNode docx_sim_paragraph(std::string_view sim, std::vector<EndoNode> nodes);
ParaNode docx_para_sim(std::string_view sim, std::vector<ParaNode> children, bool mirrored = true);
// Texts and verbatim texts, descending into sims and transparent spans.
std::string inline_plain_text(const std::vector<EndoNode>& nodes);
// Letters and digits kept, each inner run of other characters one "-".
std::string citation_key_slug(std::string_view raw);
// The slug of a bookmark name when it is a name token.
std::optional<std::string> bookmark_onym(std::string_view name);

struct ShownFlags {
    bool bold = false;
    bool italic = false;
    bool code = false;
};
// Appends formatted text, merging into the list's last node when it has
// the same form.
void push_shown_text(std::vector<EndoNode>& nodes, ShownFlags flags, std::string_view text);

// Package parts.
std::optional<std::string> package_part_text(const DocxPackage& package, std::string_view name);
Result<std::vector<XmlToken>> package_part_tokens(const DocxPackage& package, std::string_view name);
std::optional<std::string> first_element_text(Tokens tokens, std::string_view name);
bool has_title_paragraph(const std::vector<ParaNode>& blocks);
bool has_author_paragraph(const std::vector<ParaNode>& blocks);
std::vector<ParaNode> prepend_paragraph(std::vector<EndoNode> run, std::vector<ParaNode> blocks);

// Tables read before the body.
DocxStyleMaps read_style_maps(Tokens tokens);
DocxNumberingMaps read_numbering_maps(Tokens tokens);
DocxRelationships read_relationships(Tokens tokens);
// The style and those it is based on, at most 16 links, no id twice.
std::vector<std::string_view> style_chain(const DocxStyleMaps& styles, std::string_view id);

// The body walk.
struct BlocksRead {
    std::vector<DocxBlock> blocks;
    std::size_t next = 0;
};
Result<BlocksRead> read_docx_blocks(DocxContext& context, Tokens tokens, std::size_t start, std::string_view end_name);
std::vector<ParaNode> structure_docx_blocks(std::vector<DocxBlock> blocks);

// Paragraph content: appends to the inline and hoisted lists.
Result<std::size_t> read_docx_inline(DocxContext& context, Tokens tokens, std::size_t start,
                                     std::string_view end_name, std::vector<EndoNode>& nodes,
                                     std::vector<ParaNode>& hoisted);

// The alternative of the mc:AlternateContent that opens just before `start`
// a reader takes (the first choice it understands, else the fallback): where
// its content starts and the name of the element that ends it; and the index
// after the whole.
struct Alternative {
    std::optional<std::pair<std::size_t, std::string_view>> taken;
    std::size_t next = 0;
};
Result<Alternative> read_alternative(Tokens tokens, std::size_t start);

// Complex fields, notes and pictures met inside a run; each returns the
// index after the element that starts just before `start`. A picture's text
// boxes are blocks hoisted after the paragraph.
Result<std::size_t> read_field_char(DocxContext& context, Tokens tokens, std::size_t start, const XmlOpen& open,
                                    std::vector<EndoNode>& nodes);
Result<std::size_t> read_instruction_text(DocxContext& context, Tokens tokens, std::size_t start,
                                          const XmlOpen& open);
Result<void> read_note_reference(DocxContext& context, const XmlOpen& open, std::vector<EndoNode>& nodes);
Result<std::size_t> read_picture(DocxContext& context, Tokens tokens, std::size_t start, const XmlOpen& open,
                                 std::vector<ParaNode>& hoisted);
// Where shown text goes: the open field's result once its separator was
// met, else the run's list.
std::vector<EndoNode>& shown_text_target(DocxContext& context, std::vector<EndoNode>& nodes);
// At a paragraph's end, what the fields still open have shown in it so far
// (outermost first) goes to the paragraph: a field whose result spans
// paragraphs, as a table of contents does, keeps them apart.
void take_open_field_results(DocxContext& context, std::vector<EndoNode>& nodes);

// One finished field's rendering appended to `out`.
void convert_docx_field(DocxContext& context, std::string_view instruction, std::vector<EndoNode> result,
                        std::vector<EndoNode>& out);
std::string field_argument(std::string_view instruction);

// Citation readers: the keys, each new key's entry added to the context.
std::vector<std::string> parse_csl_citation(DocxContext& context, std::string_view json);
std::vector<std::string> parse_endnote_citation(DocxContext& context, std::string_view xml);
using FieldList = std::vector<std::pair<std::string, std::optional<std::string>>>;
ParaNode make_bibliography_entry(std::string key, std::string type, FieldList fields);
void add_cited_entry(DocxContext& context, const std::string& key, ParaNode entry);

Result<std::vector<ParaNode>> read_word_sources(const DocxPackage& package);

}  // namespace tolvo::vemra::docx
