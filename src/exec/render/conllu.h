// The CoNLL-U writer: the tokens found under nodes as sentences of ten tab-separated columns,
// each sentence led by its comment lines. It reads the columns from the tokens' properties,
// metadata and "head" links through the adapter, so any source whose nodes are named "token"
// (and "sentence" for their sentence nodes) can be written.
#pragma once

#include <string>
#include <vector>

#include "core/adapter/adapter.h"

namespace tolvo {

// Tokens are not searched below this depth.
inline constexpr unsigned kConlluMaxDepth = 128;

// Appends, in document order, the nodes named "token" at or under the node; a token's own
// children are not searched.
void collect_tokens(const Adapter& adapter, NodeId node, std::vector<NodeId>& tokens);

// The CoNLL-U text of the tokens under the nodes: sentences separated by one blank line, every
// line ended by a line feed; the empty text when there is no token.
std::string conllu_text(const Adapter& adapter, const std::vector<NodeId>& nodes);

}  // namespace tolvo
