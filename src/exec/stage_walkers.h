#pragma once

// What a stage's expressions read, found before the stage runs: whether any reads the other
// capsae of the context (`@*` or a peer's register), so that the context is frozen for it first,
// and which properties of each capsa's own node it reads, so that the adapter can fetch them in
// one batch. A subcontext stage runs its own query and contributes to neither.

#include <string>
#include <vector>

#include "core/ast.h"

namespace tolvo {

bool stage_reads_peers(const Stage& stage);

// The names of the bare property reads (`::name` with no anchor and no steps), each once, in the
// order first met.
std::vector<std::string> collect_stage_refs(const Stage& stage);

}  // namespace tolvo
