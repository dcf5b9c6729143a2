// The per-capsa built-ins translit (the topic text in Latin letters under a
// scheme) and modernize (the topic text's old spellings under a table).
#pragma once

#include <string_view>
#include <vector>

#include "core/syntax/ast.h"
#include "core/value/value.h"

namespace tolvo {

bool is_translit_builtin(std::string_view name);

// One value: the rewritten text, or null for a null topic; an unknown scheme
// or table records its message and gives null.
std::vector<Value> eval_translit_builtin(const Command& call, const Value& topic);

}  // namespace tolvo
