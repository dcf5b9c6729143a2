// The XML-based importers' own tokenizer: lenient by design. It checks
// neither well-formedness nor namespaces, drops comments, declarations
// (internal subsets included, once the entities they declare are expanded
// as the XML reader expands them) and processing instructions, and keeps every
// text run, white space between tags included, as written. One pass, no
// recursion: the token list grows with the text and nothing else.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "libs/vemra/import/xml/token.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

// The tokens of the whole text, or the first error: "tei import: " and
// the failure of the entities' expansion, "unterminated comment", "unterminated CDATA section", "unterminated
// declaration", "unterminated tag" or "empty tag"; or an attribute error of
// `parse_xml_attributes`. An empty text gives no tokens.
std::expected<std::vector<XmlToken>, VemraError> tokenize_xml(std::string_view text);

// Every self-closing start tag followed by its own end tag, as an
// empty-element tag is both; the start tag keeps its flag, so messages still
// show the tag as written. For converters that read an element's content up
// to its end tag whatever the element.
void close_empty_elements(std::vector<XmlToken>& tokens);

// The attributes of a tag's text after its name: names ASCII lower-cased,
// values quoted and decoded, a bare name with the empty value, pairs with
// an empty name dropped. Errors read "html import: " and "unquoted attribute
// value after `name`" or "unterminated attribute `name`".
std::expected<std::vector<XmlAttribute>, VemraError> parse_xml_attributes(std::string_view text);

// The index just past the end tag of the element whose start tag `name`
// stands just before `start`, same-named elements counted as nesting (not
// self-closing ones); names compare byte for byte. Without one: "tei
// import: unterminated <name>".
std::expected<std::size_t, VemraError> find_matching_close(std::span<const XmlToken> tokens,
                                                           std::size_t start, std::string_view name);

}  // namespace tolvo::vemra
