// Passes of the TEI importer over whole token lists and finished block
// trees: prefixes of the TEI namespace, line milestones of a citation scheme, milestone normalisation,
// heads that no division took, and cross-references renamed to the onyms
// of dictionary entries.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/import/xml/token.h"
#include "libs/vemra/model/document.h"

namespace tolvo::vemra::tei {

// Element names whose prefix is bound to the TEI namespace lose the prefix,
// so that a document read by its namespace, not its prefix, reads alike.
void drop_tei_prefixes(std::vector<XmlToken>& tokens);

// After every line whose "n" is 1 or a multiple of 5, a self-closing
// milestone of the scheme: "book.line" inside a numbered book division.
std::vector<XmlToken> insert_line_milestones(std::vector<XmlToken> tokens, std::string_view scheme);

struct MilestoneState {
    std::string page;
    std::string page_scheme;
    std::optional<std::string> previous;  // scheme ":" value of the last milestone
};

// Bekker line numbers completed with their page, sections put under the
// page's scheme, and a milestone that repeats the one before it made a space.
void normalize_milestones_in_run(std::vector<EndoNode>& run, MilestoneState& state);
void normalize_tei_milestones(std::vector<ParaNode>& blocks);

// Heads that no division took become annotations "," with the genos
// "head", wherever they stand.
void mark_inline_heads(std::vector<ParaNode>& blocks);

// Every reference ">" whose target is a key of `onyms` gets the mapped onym;
// verse is not visited.
void rewrite_entry_refs(std::vector<ParaNode>& blocks, const std::map<std::string, std::string>& onyms);

}  // namespace tolvo::vemra::tei
