#include "core/codec/base_encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tolvo {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::string_view kCrockfordAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr int kSkip = -2;
constexpr int kBad = -1;

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The digit of every byte: a value, kSkip to pass over it or kBad to refuse.
using DigitTable = std::array<std::int8_t, 256>;

template <class Digit>
DigitTable digit_table(const Digit& digit) {
  DigitTable table{};
  for (int b = 0; b < 256; ++b) table[b] = static_cast<std::int8_t>(digit(static_cast<char>(b)));
  return table;
}

// Concatenates the digits of `bits` bits each, most significant first, and
// writes every complete byte; what is left at the end is dropped. Gives the
// bytes and the count of digits read.
std::optional<std::string> read_digits(std::string_view text, int bits, const DigitTable& table,
                                       std::size_t& digits) {
  std::string out(text.size() * bits / 8 + 1, '\0');
  char* at = out.data();
  std::uint32_t acc = 0;
  int held = 0;
  digits = 0;
  for (char c : text) {
    const int d = table[static_cast<std::uint8_t>(c)];
    if (d < 0) {
      if (d == kSkip) continue;
      return std::nullopt;
    }
    acc = (acc << bits) | static_cast<std::uint32_t>(d);
    held += bits;
    ++digits;
    if (held >= 8) {
      held -= 8;
      *at++ = static_cast<char>((acc >> held) & 0xFF);
    }
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
  return out;
}

int base64_digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  return kBad;
}

// Base64 digits through `table`; a final lone digit holds no whole byte and
// is refused.
std::optional<std::string> read_base64(std::string_view text, const DigitTable& table) {
  std::size_t digits = 0;
  std::optional<std::string> out = read_digits(text, 6, table, digits);
  if (out && digits % 4 == 1) return std::nullopt;
  return out;
}

// 2, 4, 5, 7 or 8 characters for a group of 1 to 5 bytes.
std::string encode_base32_alphabet(std::string_view bytes, std::string_view alphabet, bool pad) {
  static constexpr std::array<std::size_t, 6> kChars = {0, 2, 4, 5, 7, 8};
  std::string out;
  out.reserve((bytes.size() + 4) / 5 * 8);
  for (std::size_t at = 0; at < bytes.size(); at += 5) {
    const std::size_t n = std::min<std::size_t>(5, bytes.size() - at);
    std::uint64_t group = 0;
    for (std::size_t i = 0; i < 5; ++i)
      group = (group << 8) | (i < n ? static_cast<std::uint8_t>(bytes[at + i]) : 0u);
    for (std::size_t i = 0; i < kChars[n]; ++i) out.push_back(alphabet[(group >> (35 - 5 * i)) & 31]);
    if (pad) out.append(8 - kChars[n], '=');
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return kBad;
}

// Lower case reads as upper; Crockford also reads O as 0 and I, L as 1.
int base32_digit(char c, bool crockford) {
  if (is_ascii_space(c) || c == '-' || c == '=') return kSkip;
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (!crockford) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '2' && c <= '7') return c - '2' + 26;
    return kBad;
  }
  if (c == 'O') return 0;
  if (c == 'I' || c == 'L') return 1;
  const std::size_t at = kCrockfordAlphabet.find(c);
  return at == std::string_view::npos ? kBad : static_cast<int>(at);
}

}  // namespace

std::string hex_encode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 15]);
  }
  return out;
}

std::string encode_base64_alphabet(std::string_view bytes, std::string_view alphabet, bool pad) {
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  char* w = out.data();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3, w += 4) {
    const std::uint32_t g = (std::uint32_t{in[at]} << 16) | (std::uint32_t{in[at + 1]} << 8) | in[at + 2];
    w[0] = alphabet[g >> 18];
    w[1] = alphabet[(g >> 12) & 63];
    w[2] = alphabet[(g >> 6) & 63];
    w[3] = alphabet[g & 63];
  }
  if (const std::size_t n = bytes.size() - at) {
    const std::uint32_t g = (std::uint32_t{in[at]} << 16) | (n == 2 ? std::uint32_t{in[at + 1]} << 8 : 0u);
    *w++ = alphabet[g >> 18];
    *w++ = alphabet[(g >> 12) & 63];
    if (n == 2) *w++ = alphabet[(g >> 6) & 63];
    if (!pad) out.resize(static_cast<std::size_t>(w - out.data()));
  }
  return out;
}

std::string base64_encode(std::string_view bytes) { return encode_base64_alphabet(bytes, kBase64Alphabet, true); }

std::string base32_encode(std::string_view bytes) { return encode_base32_alphabet(bytes, kBase32Alphabet, true); }

std::string crockford32_encode(std::string_view bytes) {
  return encode_base32_alphabet(bytes, kCrockfordAlphabet, false);
}

std::optional<std::string> base64_decode(std::string_view text) {
  static const DigitTable table = digit_table([](char c) {
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '=') return kSkip;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return base64_digit(c);
  });
  return read_base64(text, table);
}

std::optional<std::string> base32_decode(std::string_view text, bool crockford) {
  static const DigitTable rfc_table = digit_table([](char c) { return base32_digit(c, false); });
  static const DigitTable crockford_table = digit_table([](char c) { return base32_digit(c, true); });
  std::size_t digits = 0;
  std::optional<std::string> out = read_digits(text, 5, crockford ? crockford_table : rfc_table, digits);
  const std::size_t rest = digits % 8;
  if (out && (rest == 1 || rest == 3 || rest == 6)) return std::nullopt;
  return out;
}

std::optional<std::string> decode_scheme_bytes(std::string_view scheme, std::string_view text) {
  if (scheme == "hex") {
    std::size_t digits = 0;
    static const DigitTable table = digit_table([](char c) { return is_ascii_space(c) ? kSkip : hex_digit(c); });
    std::optional<std::string> out = read_digits(text, 4, table, digits);
    if (out && digits % 2 == 1) return std::nullopt;
    return out;
  }
  if (scheme == "base64" || scheme == "base64url") {
    static const DigitTable table = digit_table([](char c) {
      if (is_ascii_space(c) || c == '=') return kSkip;
      if (c == '+' || c == '-') return 62;
      if (c == '/' || c == '_') return 63;
      return base64_digit(c);
    });
    return read_base64(text, table);
  }
  if (scheme == "base32") return base32_decode(text, false);
  if (scheme == "crockford32") return base32_decode(text, true);
  return std::nullopt;
}

}  // namespace tolvo
