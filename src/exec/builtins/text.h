// The per-capsa text built-ins: case, trimming and character filters, counts,
// lines, words, n-grams, pieces and sentences, substitution, padding and
// repetition, similarity, folding and normalisation, positions and stress
// marks, word tokens and stems. The scalar dispatcher hands them the call and
// the topic; they work on the topic's display text (null as the empty text,
// unless a built-in gives null for a null topic).
#pragma once

#include <string_view>
#include <vector>

#include "core/syntax/ast.h"
#include "core/value/value.h"

namespace tolvo {

bool is_text_builtin(std::string_view name);

// The values of one call; refusals are recorded on the run's failure channel.
std::vector<Value> eval_text_builtin(const Command& call, const Value& topic);

}  // namespace tolvo
