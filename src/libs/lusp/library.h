// Type libraries (pusp: named types, each a run of constraint lines closed by "&name=") and
// unit libraries (busp: named units, each a dimension line closed by "&name=", and aliases).
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "libs/lusp/annotation.h"
#include "libs/lusp/error.h"
#include "libs/lusp/units.h"

namespace tolvo::lusp {

struct TypeDefinition {
  std::vector<ConstraintItem> constraints;
  std::string value;
};

struct TypeLibrary {
  std::string name;
  std::map<std::string, TypeDefinition, std::less<>> types;
};

struct UnitLibrary {
  std::string name;
  UnitTable units;
};

std::expected<TypeLibrary, LuspError> parse_type_library(std::string_view text);
std::expected<UnitLibrary, LuspError> parse_unit_library(std::string_view text);

}  // namespace tolvo::lusp
