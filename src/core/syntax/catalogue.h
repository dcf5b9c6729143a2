// The catalogue of built-in functions: one static table that tells, for
// every built-in name, what kind of operation it is, which argument syntax
// the parser checks for it, and whether it also applies to one value.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tolvo {

enum class BuiltinShape : std::uint8_t {
  Pairwise = 0,
  LabelledPairwise = 1,
  Aggregate = 2,
  ContextTransform = 3,
  Keyed = 4,
  Scalar = 255,
};

enum class ArgForm : std::uint8_t {
  NoArgs = 0,
  RetiredRecord = 1,
  Ordering = 2,
  Sized = 3,
  Scheme = 4,
  TwoOperands = 5,
};

struct Builtin {
  std::string_view name;
  std::string_view doc;  // one line, no final full stop
  std::span<const std::string_view> options;  // empty for all but melt
  BuiltinShape shape = BuiltinShape::Scalar;
  ArgForm args = ArgForm::NoArgs;
  std::uint8_t value_level = 0;
};

// The 190 entries in table order.
std::span<const Builtin> builtins();

// The first entry with exactly this name (byte for byte), or null.
const Builtin* find_builtin(std::string_view name);

bool builtin_is_pairwise(std::string_view name);
bool builtin_is_labelled_pairwise(std::string_view name);
bool builtin_is_keyed(std::string_view name);
bool builtin_is_non_scalar(std::string_view name);
std::uint8_t builtin_value_level(std::string_view name);

}  // namespace tolvo
