// What the JATS and DocBook importers share: the reader of an element that
// holds text only, the title marker that carries a title to the container
// that owns it, the footnote scheme, and the inline text rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/import/tokens.h"
#include "libs/vemra/import/xml/converting.h"
#include "libs/vemra/import/xml/token.h"
#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra::jats {

struct TextAt {
    std::string text;
    std::size_t next = 0;
};
struct BlocksAt {
    std::vector<ParaNode> blocks;
    std::size_t next = 0;
};
// An inline run with the footnote bodies met in it, in order.
struct RunAt {
    std::vector<EndoNode> nodes;
    std::vector<ParaNode> notes;
    std::size_t next = 0;
};

// The decoded text up to the end tag `name`, line feeds trimmed from both
// ends; markup inside fails ("docbook import: " whoever calls).
Result<TextAt> xml_element_text(Tokens tokens, std::size_t start, std::string_view name);

// A paragraph holding one title marker over the title's nodes.
ParaNode title_marker_paragraph(std::vector<EndoNode> title);
// The title's nodes when the first block is a title marker paragraph,
// which is removed; nothing otherwise.
std::optional<std::vector<EndoNode>> take_leading_title(std::vector<ParaNode>& blocks);
// Title markers no container took become plain paragraphs of their nodes,
// at any depth of sim blocks.
void strip_title_markers(std::vector<ParaNode>& blocks);

// Counts one more footnote and gives its label: "n1", "n2", ...
std::string next_footnote_label(std::uint64_t& counter);
// The callout of a footnote in the run and its body among the run's notes.
void push_footnote(RunAt& run, std::string label, std::vector<ParaNode> blocks);
ParaNode footnote_body(std::vector<ParaNode> blocks, std::optional<std::string> onym);

// The entity-decoded text with white space collapsed, when not empty.
void push_inline_text(std::vector<EndoNode>& nodes, std::string_view raw);
// "unsupported " and the token's debug form, then `where`.
std::string unsupported(const XmlToken& token, std::string_view where);
std::optional<std::string> attr_value(const XmlOpen& open, std::string_view name);

}  // namespace tolvo::vemra::jats
