#include "core/text/white_space.h"

#include "unicode/properties.h"

namespace tolvo {
namespace {

// Decodes the well-formed UTF-8 sequence of one to three bytes that starts at
// text[0] (every white-space character lies below U+10000); 0 when there is none.
std::size_t decode(std::string_view text, char32_t& out) {
  if (text.empty()) return 0;
  unsigned char b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  auto cont = [&](std::size_t i) {
    return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  };
  if ((b0 & 0xE0) == 0xC0 && cont(1)) {
    out = (char32_t(b0 & 0x1F) << 6) | (static_cast<unsigned char>(text[1]) & 0x3F);
    return out >= 0x80 ? 2 : 0;
  }
  if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
    out = (char32_t(b0 & 0x0F) << 12) | (char32_t(static_cast<unsigned char>(text[1]) & 0x3F) << 6) |
          (static_cast<unsigned char>(text[2]) & 0x3F);
    return out >= 0x800 ? 3 : 0;
  }
  return 0;
}

}  // namespace

std::size_t white_space_prefix(std::string_view text) {
  char32_t c = 0;
  std::size_t n = decode(text, c);
  return n != 0 && is_white_space(c) ? n : 0;
}

std::string_view trim_leading_white_space(std::string_view text) {
  while (std::size_t n = white_space_prefix(text)) text.remove_prefix(n);
  return text;
}

std::string_view trim_trailing_white_space(std::string_view text) {
  for (;;) {
    std::size_t cut = 0;
    // A white-space character is at most three bytes long; find the one that
    // ends exactly at the end of the text.
    for (std::size_t len = 1; len <= 3 && len <= text.size(); ++len) {
      if (white_space_prefix(text.substr(text.size() - len)) == len) {
        cut = len;
        break;
      }
    }
    if (cut == 0) return text;
    text.remove_suffix(cut);
  }
}

std::string_view trim_white_space(std::string_view text) {
  return trim_trailing_white_space(trim_leading_white_space(text));
}

std::size_t white_space_word_count(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t blank = white_space_prefix(text.substr(i))) {
      in_word = false;
      i += blank;
      continue;
    }
    if (!in_word) ++words;
    in_word = true;
    ++i;
  }
  return words;
}

}  // namespace tolvo
