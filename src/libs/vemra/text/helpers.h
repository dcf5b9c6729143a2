// Small text operations that the document parser and the importers of
// foreign formats share: prefixes by character class, texts from code
// points, the plain text of inline nodes, legacy byte decoders, name maps
// and the reference monosim. None keeps state and none fails. The ids that
// bibliography elements use are gathered beside the importers' XML tokens
// (import/xml/bibliography.h), which this folder does not know.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/dialektos/dialektos.h"
#include "libs/vemra/model/document.h"

namespace tolvo::vemra {

// Each run of white space as one space; the ends are not trimmed.
std::string collapse_white_space(std::string_view text);
std::string char_repeat(char32_t c, std::size_t n);
// The longest prefix of symbol characters.
std::string take_symbol_run(std::string_view text);
std::string symbol_run_from_chars(std::u32string_view chars, std::size_t start);
std::string string_from_chars(std::u32string_view chars);
// Without its first n characters.
std::string skip_chars(std::string_view text, std::size_t n);
// ":x:" gives "x", "::" the empty text; absent unless both ends are ":".
std::optional<std::string> colon_delimited(std::string_view text);
// Escape + space gives a space; any other white space gives absent.
std::optional<std::string> unescape_monosim_param(std::string_view text, char32_t escape);
// Whether the rest of a line opens with a parenthesised group that is no taxis.
bool paren_group_not_taxis(SlotRule taxis, std::string_view rest);
// Text, verbatim, span and diaphane texts joined, white space collapsed at each level.
std::string endo_plain_text(const std::vector<EndoNode>& nodes);
// Appends the texts of text nodes as they stand, descending into spans and
// diaphanes; verbatim texts and every other node add nothing.
void endo_plain_text(const std::vector<EndoNode>& nodes, std::string& out);

std::string take_ascii_alnum(std::string_view text);
std::string take_non_whitespace(std::string_view text);
std::string take_ascii_digits(std::string_view text);
// UTF-16 code units, low byte first when `little_endian`; unpaired
// surrogates give U+FFFD and a last odd byte is ignored.
std::string decode_utf16_lossy(std::string_view bytes, bool little_endian);
std::string latin1_to_string(std::string_view bytes);
// Windows-1251; the undefined 0x98 gives U+FFFD.
std::string cp1251_to_string(std::string_view bytes);
std::string slashes_to_hyphens(std::string_view text);
// White space and characters a name token cannot hold give "-".
std::string sanitise_name_chars(std::string_view text);
std::string reversed_string_from_chars(std::u32string chars);
std::string concat_text_nodes(const std::vector<EndoNode>& nodes);
// A cross-reference ">" or, when forced or the target is a bibliography
// id, a citation ">[".
EndoNode reference_monosim(bool force, const std::set<std::string>& bibliography_ids,
                           std::string target);
// The text between backticks, as messages quote it.
std::string backticked(std::string_view text);
// The non-empty runs between white space.
std::vector<std::string_view> white_space_words(std::string_view text);
// White-space separated words, each without its first character.
std::vector<std::string> pointer_words(std::string_view text);

}  // namespace tolvo::vemra
