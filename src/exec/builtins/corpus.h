// Corpus statistics over a stream of values: `frequencies`, `hapax`, `ttr`, `entropy`, `yule_k`,
// and the generators `ngrams`, `bigrams`, `trigrams`, `skipgrams`, `combinations`, `pairs`,
// `triples`. Values are the same item when their sort keys are equal; nulls are no items.
#pragma once

#include <string_view>
#include <vector>

#include "core/syntax/ast.h"
#include "core/time/unit_reader.h"
#include "core/value/value.h"

namespace tolvo {

bool is_corpus_builtin(std::string_view name);

// A refusal is recorded on the run and gives a single null.
std::vector<Value> eval_corpus_builtin(const Command& call, std::vector<Value> values, const UnitReader& unit_reader);

}  // namespace tolvo
