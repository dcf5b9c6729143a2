#include "core/time/timex/fold.h"

#include "unicode/case.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo {
namespace {

char32_t fold_char(char32_t c) {
  if (c >= 0x0660 && c <= 0x0669) return U'0' + (c - 0x0660);
  if (c >= 0x06F0 && c <= 0x06F9) return U'0' + (c - 0x06F0);
  if (c >= 0xFF10 && c <= 0xFF19) return U'0' + (c - 0xFF10);
  switch (c) {
    case 0xFF1A:
      return U':';
    case 0x02BC:
    case 0x2019:
      return U'\'';
    case 0x0130:
      return U'i';
    case U'_':
      return U' ';
    default:
      return c;
  }
}

}  // namespace

std::string fold_timex_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) append_utf8(out, fold_char(next_code_point(text, i)));
  return out;
}

std::string normalize_phrase(std::string_view text, bool hyphens_as_blanks) {
  std::string out;
  bool separated = false;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = next_code_point(text, i);
    if (is_white_space(c) || (hyphens_as_blanks && c == U'-')) {
      separated = true;
      continue;
    }
    if (separated && !out.empty()) out.push_back(' ');
    separated = false;
    append_lower_mapping(c, out);
  }
  return out;
}

std::vector<std::size_t> char_start_offsets(std::string_view text, bool with_end) {
  std::vector<std::size_t> out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size();) {
    out.push_back(i);
    next_code_point(text, i);
  }
  if (with_end) out.push_back(text.size());
  return out;
}

char32_t char_before(std::string_view text, std::size_t end, std::size_t& start) {
  start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::size_t i = start;
  return next_code_point(text, i);
}

}  // namespace tolvo
