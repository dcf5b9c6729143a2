// Type resolution (a type's chain of definitions flattened with its inline constraints into
// one canonical annotation text, "int(/^-?[0-9]+$/..num[1,10])") and value checks against
// constraint lists, under the ordering span of the list ("..lex", "..num", "..time", "..ver").
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/lusp/annotation.h"
#include "libs/lusp/error.h"
#include "libs/lusp/resolver.h"

namespace tolvo::lusp {

// "/body/", "[lo,hi]", "{a,b}", "#" + inner, a span unchanged.
std::string render_constraint(const Constraint& constraint);

// The canonical text and the constraints it lists, in the text's order (patterns, spans, ranges
// and enumerations, lengths), so a caller can check values without reading the text back.
struct ResolvedType {
  std::string text;
  std::vector<Constraint> constraints;
};

std::expected<ResolvedType, LuspError> resolve_schema_type_parts(std::string_view name,
                                                                 std::span<const Constraint> constraints,
                                                                 std::optional<std::string_view> unit,
                                                                 LuspResolver& resolver, const RegistryPairs& registry);

std::expected<std::string, LuspError> resolve_schema_type(std::string_view name,
                                                          std::span<const Constraint> constraints,
                                                          std::optional<std::string_view> unit,
                                                          LuspResolver& resolver, const RegistryPairs& registry);

// Whether the value satisfies every item.
bool check_constraints(std::span<const ConstraintItem> items, std::string_view value);
// The same over plain constraints.
bool check_constraint_list(std::span<const Constraint> constraints, std::string_view value);

// Pass, or ConstraintViolation or CollationUnsupported.
std::expected<void, AppError> check_constraint(const Constraint& constraint, std::string_view span,
                                               std::string_view value);

bool numeric_le(std::string_view a, std::string_view b);
bool version_le(std::string_view a, std::string_view b);

// Seconds since 1970-01-01T00:00:00Z and nanoseconds of an RFC 3339 date, date-time or time.
std::optional<std::pair<std::int64_t, std::uint32_t>> parse_span_time(std::string_view text);

}  // namespace tolvo::lusp
