#pragma once

// What the rest of a query reads of the nodes its path's last step finds, when that is known to
// be plain named properties alone: the step's own brackets and the stages after the path read
// `::name` of each node and nothing else of it, and no node is handed out (the query's answer is
// values). A source may then read only those properties at first (`StepRequest::reads` of a child
// step, `Adapter::prefetch_subtree` of a walk below every node). Any
// shape not known to read so gives no list, which is always safe.

#include <optional>
#include <string>
#include <vector>

#include "core/syntax/ast.h"

namespace tolvo {

struct StepReads {
    const Step* step = nullptr;
    std::vector<std::string> properties;  // each once, in the order first met
};

std::optional<StepReads> last_step_reads(const Query& query);

}  // namespace tolvo
