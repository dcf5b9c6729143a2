// The inline markup of dictionary card lines: square-bracket tags, escapes,
// the headword sign "~" and "<<…>>" references become inline nodes, and the
// small text services the card and dictionary readers share. Nothing here
// fails: unbalanced markup is repaired.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/vemra/model/document.h"

namespace tolvo::vemra::dsl {

// Lookup text to the onym of the entry it finds; the first insertion wins.
using DslRefs = std::map<std::string, std::string, std::less<>>;

struct DslContext {
    std::string_view headword;       // what "~" stands for
    std::string_view contents_code;  // the genos of every translation
    const DslRefs& refs;
};

struct ParsedDslLine {
    std::vector<EndoNode> nodes;
    std::vector<std::string> media;  // sound and picture files, in closing order
    std::uint8_t margin = 0;         // the last "[m0]"…"[m9]" of the line
};

ParsedDslLine parse_dsl_inline(const DslContext& context, std::string_view line);

// The `ref` monosim for a card named by its headword text.
EndoNode dsl_ref_node(const DslRefs& refs, std::string_view text);

// Texts, and the texts inside spans and diaphanes; references add nothing.
std::string dsl_plain_text(const std::vector<EndoNode>& nodes);

// An inline span of the sim, brackets mirrored, no onym.
EndoNode dsl_span(std::string_view sim, std::vector<EndoNode> children, Genoses genoses = {});

// The words of the text joined by single spaces.
std::string join_words(std::string_view text);

// Leading white space of a first text node and trailing white space of a
// last one removed, each node dropped when it empties.
void trim_run_ends(std::vector<EndoNode>& nodes);

// The headword as shown, and the sort key without its "{…}" parts.
std::pair<std::string, std::string> dsl_headword_forms(std::string_view line);

// "English" gives "en"; a name outside the table itself, lowercased, with
// spaces as "-".
std::string dsl_language_code(std::string_view name);

// Trimmed, then without the double quotes at either end.
std::string_view unquoted_value(std::string_view text);

// The autonym of a headword text with its homograph number, or the empty
// text when it makes no name.
std::string dsl_autonym(std::string_view text, TaxisSlot taxis);

// The text, and its NFC form when that differs.
std::vector<std::string> dsl_lookup_keys(std::string_view text);

}  // namespace tolvo::vemra::dsl
