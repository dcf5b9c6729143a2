#include "libs/lusp/numbers.h"

#include <charconv>

namespace tolvo::lusp {
namespace {

// One "+" is taken off, but not before another sign.
std::string_view without_plus(std::string_view text) {
  if (text.starts_with('+') && !text.substr(1).starts_with('-') && !text.substr(1).starts_with('+'))
    text.remove_prefix(1);
  return text;
}

}  // namespace

std::optional<std::int64_t> read_int_text(std::string_view text) {
  text = without_plus(text);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> read_float_text(std::string_view text) {
  text = without_plus(text);
  if (text.empty() || text.find('(') != std::string_view::npos) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace tolvo::lusp
