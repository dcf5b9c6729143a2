// The TEI converters, which call one another for nested elements. Each
// takes the token list and the index just after a start tag (unless told
// otherwise) and returns what it built with the index after the element's
// end tag, or the first error ("tei import: " and the detail). Every
// converter that can recurse holds the importers' nesting guard.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/import/tei/context.h"

namespace tolvo::vemra::tei {

// Running text: the inline run (trimmed), its side blocks, and the index
// after the end tag named `name`.
Result<InlineResult> convert_tei_content(Tokens tokens, std::size_t start, std::string_view name,
                                         TeiContext& context);
// The running text of the element whose start tag is at `at`: empty, and the
// index after the tag, when the tag closes itself.
Result<InlineResult> element_content(Tokens tokens, std::size_t at, const XmlOpen& open, TeiContext& context);
// Block content up to the end tag `closing`; `level` is the division level
// of the enclosing context (0 in a body).
Result<BlocksResult> convert_tei_blocks(Tokens tokens, std::size_t start, std::string_view closing,
                                        std::uint32_t level, TeiContext& context);
// Loose text and inline elements at block level, up to the next block
// element or the container's end: a paragraph when not empty, then the side
// blocks; `next` is where the run stopped.
Result<BlocksResult> tei_implicit_paragraph(Tokens tokens, std::size_t start, TeiContext& context);

// Annotated inline elements, at the index of their start tag; they append
// to the caller's run and blocks and return the index to go on at.
Result<std::size_t> convert_pointer(Tokens tokens, std::size_t at, TeiContext& context, InlineResult& out);
// False when the element carries nothing to annotate and so is transparent.
bool has_name_annotations(const XmlOpen& open);
Result<std::size_t> convert_name(Tokens tokens, std::size_t at, TeiContext& context, InlineResult& out);
Result<std::size_t> convert_speech(Tokens tokens, std::size_t at, TeiContext& context, InlineResult& out);
Result<std::size_t> convert_choice(Tokens tokens, std::size_t at, TeiContext& context, InlineResult& out);
Result<std::size_t> convert_token(Tokens tokens, std::size_t at, TeiContext& context, InlineResult& out);
// The lemma readings of an apparatus, after its start tag.
Result<InlineResult> convert_tei_app(Tokens tokens, std::size_t start, TeiContext& context);
// "said" and "indirect"/"thought" as the attributes say.
Genoses said_params(const XmlOpen& open, bool said);
// The speaker's prosopon and the eidos of every "ana" piece.
std::vector<EndoNode> who_ana_monosims(const XmlOpen& open);

// Quotations, citations, epigraphs, notes and figures.
Result<BlocksResult> convert_quote_content(Tokens tokens, std::size_t start, std::string_view name,
                                           TeiContext& context);
Result<BlocksResult> convert_tei_cit(Tokens tokens, std::size_t start, TeiContext& context);
Result<BlockResult> convert_tei_epigraph(Tokens tokens, std::size_t start, TeiContext& context);
// Never empty: a note without content gives one empty paragraph.
Result<BlocksResult> convert_tei_note_body(Tokens tokens, std::size_t start, TeiContext& context);
Result<BlockResult> convert_tei_figure(Tokens tokens, std::size_t start, TeiContext& context,
                                       std::optional<std::string> onym);

// Drama and verse.
Result<BlocksResult> convert_tei_speech(Tokens tokens, std::size_t start, std::optional<std::string> who,
                                        std::uint32_t level, TeiContext& context);
// At the index of the "said" start tag itself.
Result<BlockResult> convert_tei_said(Tokens tokens, std::size_t at, TeiContext& context);
Result<BlocksResult> convert_cast_list(Tokens tokens, std::size_t start, std::string_view name,
                                       TeiContext& context);
// Consecutive "l" elements from the index of the first; the verse block.
Result<BlockResult> convert_loose_lines(Tokens tokens, std::size_t at, TeiContext& context);
Result<BlockResult> convert_ab_verse(Tokens tokens, std::size_t start, const XmlOpen& ab, TeiContext& context);
Result<BlockResult> convert_line_group(Tokens tokens, std::size_t start, TeiContext& context);
Result<InlineResult> convert_verse_quote(Tokens tokens, std::size_t start, TeiContext& context);
// The citation milestone of a "milestone" element, when its "n" is short
// enough and gives a name.
std::optional<EndoNode> milestone_of(const XmlOpen& open);
// The milestone of an "n" value and the element's attributes.
std::optional<EndoNode> tei_milestone_node(std::string_view n, const XmlOpen& open);

// Lists and tables.
Result<BlocksResult> convert_tei_list(Tokens tokens, std::size_t start, bool ordered, TeiContext& context);
Result<BlockResult> convert_tei_table(Tokens tokens, std::size_t start, TeiContext& context);

// The header, person lists and their small readers.
Result<std::size_t> read_tei_header(Tokens tokens, std::size_t start, std::vector<ParaNode>& out,
                                    TeiContext& context);
Result<BlocksResult> read_list_person(Tokens tokens, std::size_t start, TeiContext& context);
// The entity-decoded text of every depth, white space collapsed, untrimmed.
Result<std::pair<std::string, std::size_t>> tei_element_text(Tokens tokens, std::size_t start,
                                                             std::string_view name);
// The first "xml:id" when it is a name token.
std::optional<std::string> xml_id_onym(const XmlOpen& open);

// Dictionary entries and their inline elements.
Result<BlockResult> convert_tei_entry(Tokens tokens, std::size_t start, std::string_view name,
                                      std::optional<std::uint64_t> homograph, TeiContext& context);
// At the index of the element's start tag.
Result<InlineResult> convert_dict_element(Tokens tokens, std::size_t at, TeiContext& context);
Result<InlineResult> convert_dict_content(Tokens tokens, std::size_t start, std::string_view name,
                                          TeiContext& context);

}  // namespace tolvo::vemra::tei
