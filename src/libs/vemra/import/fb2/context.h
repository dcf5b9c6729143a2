// What the FictionBook converters share: the ids the pre-scan collects, the
// nesting guard's error, the node builders, ids as onyms, the reference
// attribute and the text content of an element.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/vemra/import/xml/converting.h"
#include "libs/vemra/import/xml/token.h"
#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra::fb2 {

struct Fb2Context {
    std::set<std::string> note_onyms;   // onyms of the sections of notes bodies
    std::set<std::string> section_ids;  // name-token ids of the sections of main bodies
};

// "fb2 import: elements nested deeper than 64 levels".
VemraError fb2_depth_error();

ParaNode make_fb2_para_sim(std::string_view sim, std::vector<EndoNode> lemma, std::vector<ParaNode> grammata,
                           std::vector<EndoNode> hypograph, std::optional<std::string> onym);
ParaNode make_fb2_sim_paragraph(std::string_view sim, std::vector<EndoNode> run);

// The id itself when it is a name token, else "fb2" and its runs of letters
// and digits each after "-"; none without any.
std::optional<std::string> fb2_onym(std::string_view id);

// The first "href" or "…:href" attribute.
std::optional<std::string_view> href_attr(const std::vector<XmlAttribute>& attrs);

// The decoded texts up to the element's own close, nested elements of its
// name counted, and the position after that close (or the list's end).
std::pair<std::string, std::size_t> nested_element_text(Tokens tokens, std::size_t start, std::string_view name);

// The new run after the earlier one, the separator between them when both
// hold nodes and it is not empty.
void join_fb2_runs(std::vector<EndoNode>& run, std::vector<EndoNode> more, std::string_view separator);

// Texts, verbatims and the texts inside sims and diaphanes, appended.
void fb2_plain_text(const std::vector<EndoNode>& run, std::string& out);

// The inline run up to the close of `close_name`, trimmed.
Result<std::pair<std::vector<EndoNode>, std::size_t>> convert_fb2_inline(const Fb2Context& context, Tokens tokens,
                                                                         std::size_t start, std::string_view close_name);

struct Fb2Blocks {
    std::vector<ParaNode> blocks;
    std::vector<EndoNode> title;
    std::vector<EndoNode> text_author;
    std::size_t next = 0;
};

// The blocks up to the close of `close_name`; `level` is the heading level
// of the section around them (0 in a body, a note or the annotation).
Result<Fb2Blocks> convert_fb2_blocks(const Fb2Context& context, Tokens tokens, std::size_t start,
                                     std::string_view close_name, std::size_t level);

// The "p" runs of a title joined by single spaces.
Result<std::pair<std::vector<EndoNode>, std::size_t>> convert_fb2_title(const Fb2Context& context, Tokens tokens,
                                                                        std::size_t start);

// Epigraphs, then the verse of the stanzas, then dates.
Result<std::pair<std::vector<ParaNode>, std::size_t>> convert_fb2_poem(const Fb2Context& context, Tokens tokens,
                                                                       std::size_t start);

}  // namespace tolvo::vemra::fb2
