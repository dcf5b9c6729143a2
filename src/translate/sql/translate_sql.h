#pragma once
// One SQL SELECT as query text, with notes where the query answers otherwise.
// Given the schema of the tables it will run over, names resolve as SQLite
// resolves them (a missing one fails as SQLite's "no such table: X") and
// values compare by each column's declared type.

#include "translate/translation.h"

#include <string_view>

namespace tolvo {

Translated<Translation> translate_sql(std::string_view text, const SourceSchema* schema = nullptr);

}  // namespace tolvo
