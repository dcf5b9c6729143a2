// Node builders and list operations that every importer shares. Sims are
// built the importers' way: no genoses, no onym, brackets mirrored.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

// A paragraph holding one sim over the children (headings and the like).
ParaNode paragraph_with_sim(std::string_view sim, std::vector<EndoNode> children,
                            std::optional<std::string> onym);

// A monosim whose parameter is the value's `text_slug`.
EndoNode make_slug_monosim(std::string_view sim, std::string_view value);

// The link span "><" over one text holding the URL.
EndoNode make_link_sim(std::string url);

// A sim block with an empty hypograph and no taxis; its brackets are mirrored
// unless the symbol is ">", whose closer is written as it stands.
ParaNode make_rst_para_sim(std::string_view sim, std::vector<EndoNode> lemma, std::vector<ParaNode> grammata,
                           std::optional<std::string> onym);

// An item: a sim block (brackets mirrored) holding one paragraph of the
// content, with its term as the lemma.
ParaNode make_item_sim(std::string_view sim, std::vector<EndoNode> lemma, std::vector<EndoNode> content,
                       TaxisSlot taxis, std::optional<std::string> onym);

// The taxis of an ordered item of the sim about to be appended to `blocks`:
// its place in the run of adjacent numbered items of that sim. A run must
// count 1, 2, 3, ... to pass kanonizo, so this is the source's own number
// wherever that numbers its list from 1 without gaps; a list that starts at
// 3, or goes on after a paragraph, is numbered from 1 again.
TaxisSlot ordered_item_taxis(const std::vector<ParaNode>& blocks, std::string_view sim);

// An importer's inline parser: the nodes of one text, or its error.
using InlineParser = std::expected<std::vector<EndoNode>, VemraError> (*)(std::string_view text);

// Ends the paragraph of the line-based importers: the pending lines joined by
// single spaces and parsed as one text; nodes become one paragraph, none adds
// nothing. The pending list is emptied; a parse error is returned as it is.
std::expected<void, VemraError> flush_paragraph(std::vector<std::string>& pending, std::vector<ParaNode>& blocks,
                                                InlineParser parse);

// Moves the nodes of `more`, in order, onto the end of `nodes`.
std::vector<EndoNode>& append_endo_nodes(std::vector<EndoNode>& nodes, std::vector<EndoNode> more);
std::vector<ParaNode>& extend_para_nodes(std::vector<ParaNode>& nodes, std::vector<ParaNode> more);

// Which ends of a run lost white space to trimming.
struct TrimmedEnds {
    bool start = false;
    bool end = false;
};

// Blank texts removed from both ends of the run, then the white space of the
// outer ends of the first and last node when they are texts; nodes of other
// kinds and inner texts stay as they are. Says which ends lost white space.
TrimmedEnds trim_endo_nodes(std::vector<EndoNode>& nodes);

// `nodes`, made from an element whose content was trimmed, onto `run` with
// the white space that content lost kept beside them, as mixed content keeps
// the space at an element's edge: one space before them unless the run is
// empty or already ends in white space, one after them.
void append_keeping_ends(std::vector<EndoNode>& run, std::vector<EndoNode> nodes, TrimmedEnds ends);

}  // namespace tolvo::vemra
