// Short constructors of values for test tables.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/value/value.h"

namespace tolvo::test_values {

inline Value I(int64_t n) { return Value::make_int(n); }
inline Value F(double f) { return Value::make_float(f); }
inline Value T(const char* s) { return Value::make_text(s); }
inline Value N() { return Value::null(); }

inline Value rec(std::vector<std::pair<std::string, Value>> fields) {
  Record r;
  for (auto& [n, v] : fields) r.push_back(RecordEntry{n, std::move(v)});
  return Value::make_record(std::move(r));
}

inline Value list(std::vector<Value> items) { return make_list_value(std::move(items)); }

}  // namespace tolvo::test_values
