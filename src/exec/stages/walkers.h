#pragma once

// What a stage's expressions read, found before the stage runs: whether any reads the other
// capsae of the context (`@*` or a peer's register), so that the context is frozen for it first,
// and which properties of each capsa's own node it reads, so that the adapter can fetch them in
// one batch. A subcontext stage runs its own query and contributes to neither. Beside them, the
// equality of a join condition that a hash index can answer.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/syntax/ast.h"

namespace tolvo {

bool stage_reads_peers(const Stage& stage);

// The names of the bare property reads (`::name` with no anchor and no steps), each once, in the
// order first met.
std::vector<std::string> collect_stage_refs(const Stage& stage);

// An equality between the candidate's own property (`::name`) and an expression read from the
// driving capsa (`_…`), in either order, also inside a chain of `&&`: what a correlation can look
// up in a hash index instead of testing every candidate.
struct JoinKey {
    std::string_view property;
    const Expr* property_side = nullptr;
    const Expr* outer_side = nullptr;
};

std::optional<JoinKey> predicate_join_key(const Condition& condition);

}  // namespace tolvo
