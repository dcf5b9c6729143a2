// What every converter of the TEI importer shares: the context of one
// import, the shapes of the converters' results, and the token tests and
// node builders they all use. Converters walk one token list by position:
// each takes the index just after a start tag and returns the index just
// after the element's end tag with what it built.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/tokens.h"
#include "libs/vemra/import/xml/converting.h"
#include "libs/vemra/import/xml/token.h"
#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra::tei {

// Created once per import and handed to every converter.
struct TeiContext {
    // Keys of the bibliography entries: pointers at them become citations.
    std::set<std::string> bibliography_keys;
    // Notes converted so far; note onyms are "n" and the count.
    std::uint64_t note_counter = 0;
    // Sentences without a usable id so far; they are numbered by it.
    std::uint64_t sentence_counter = 0;
    // Inside a speech a note between blocks is a footnote called out at the
    // end of the block before it, not a note of the manuscript.
    bool speech_notes = false;
};

// An inline run, the blocks it gave rise to on the side (note bodies and
// the like, placed after the block built from the run) and the next index.
struct InlineResult {
    std::vector<EndoNode> run;
    std::vector<ParaNode> blocks;
    std::size_t next = 0;
    // Which ends of the element's content lost white space when it closed.
    TrimmedEnds ends;
    // The run's index of a space kept after an element's content: text that
    // follows at once drops its own leading space instead of doubling it.
    std::size_t kept_space = static_cast<std::size_t>(-1);
};

struct BlocksResult {
    std::vector<ParaNode> blocks;
    std::size_t next = 0;
};

// One block and its side blocks.
struct BlockResult {
    ParaNode block;
    std::vector<ParaNode> extras;
    std::size_t next = 0;
};

// The internal name a head carries until a division takes it as its lemma.
inline constexpr std::string_view kHeadMarker{"\0head", 5};
// Koine's inline quotation.
inline constexpr std::string_view kQuotationSim = "\"\"";
// What a gap in the text shows: an ellipsis in brackets.
inline constexpr std::string_view kGapText = "[\u2026]";

template <std::size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

const XmlOpen* as_open(const XmlToken& token);
const XmlClose* as_close(const XmlToken& token);
const XmlText* as_text(const XmlToken& token);
bool is_open_named(const XmlToken& token, std::string_view name);
// A text token that is empty after trimming.
bool is_blank(const XmlToken& token);
// The first index from `i` on that holds no blank text.
std::size_t skip_blanks(Tokens tokens, std::size_t i);
std::optional<std::string> attr_value(const XmlOpen& open, std::string_view name);

// A break of the milestone class ("lb", "pb", "cb", "gb"): a line, page,
// column or gathering begins there.
bool is_break(std::string_view name);
// Forme work ("fw"): a running head, catchword or page number of the printed
// page, no text of the work.
inline bool is_forme_work(std::string_view name) { return name == "fw"; }

// The index after the element whose start tag stands at `i`, content
// included (after the tag alone when it is self-closing).
Result<std::size_t> skip_element(Tokens tokens, std::size_t i);
// The index after a marker tag at `i`, and after its own end tag when that
// follows at once.
std::size_t skip_marker(Tokens tokens, std::size_t i);

// "tei import: unterminated <name>".
VemraError unterminated_error(std::string_view name);
// "tei import: unsupported " and the token's debug form, then `where`.
VemraError unsupported_error(const XmlToken& token, std::string_view where);
VemraError nesting_limit_error();

// An unsigned decimal with an optional leading "+", digits only, no overflow.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

EndoNode text_node(std::string text);
EndoNode endo_sim(std::string_view sim, std::vector<EndoNode> children, Genoses genoses = {});
EndoNode plain_monosim(std::string_view sim, std::string parameter);
EndoNode milestone_node(std::string scheme, std::string value, Genoses genoses);
ParaNode paragraph_of(std::vector<EndoNode> run);
ParaNode para_sim(std::string_view sim, std::vector<EndoNode> lemma, std::vector<ParaNode> children,
                  bool mirrored = true);
ParaNode verse_block(std::string_view sim, std::vector<EndoNode> lemma, std::vector<Strophe> strophes,
                     Genoses genoses = {});
// The next note onym: the counter raised by one, "n" and the count.
std::string next_note_label(TeiContext& context);
// The footnote "^" over the note's blocks and its callout.
ParaNode footnote_block(std::string label, std::vector<ParaNode> body);
EndoNode footnote_callout(std::string label);
void append_blocks(std::vector<ParaNode>& to, std::vector<ParaNode> more);
void append_run(std::vector<EndoNode>& to, std::vector<EndoNode> more);

}  // namespace tolvo::vemra::tei
