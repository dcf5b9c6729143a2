#include "core/codec/base_encoding.h"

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

// Collects digits of `bits` bits each, most significant first, and writes
// every complete byte; what is left at the end is dropped.
class BitSink {
public:
  BitSink(std::string& out, int bits) : out_(out), bits_(bits) {}
  void push(int digit) {
    acc_ = (acc_ << bits_) | static_cast<std::uint32_t>(digit);
    held_ += bits_;
    if (held_ >= 8) {
      held_ -= 8;
      out_.push_back(static_cast<char>((acc_ >> held_) & 0xFF));
    }
  }

private:
  std::string& out_;
  int bits_;
  std::uint32_t acc_ = 0;
  int held_ = 0;
};

// Reads each character through `table` (kSkip to pass over it, kBad to
// refuse); gives the bytes and the count of digits read.
template <class Table>
std::optional<std::string> read_digits(std::string_view text, int bits, std::size_t reserve, const Table& table,
                                       std::size_t& digits) {
  std::string out;
  out.reserve(reserve);
  BitSink sink(out, bits);
  digits = 0;
  for (char c : text) {
    const int d = table(c);
    if (d == kSkip) continue;
    if (d == kBad) return std::nullopt;
    sink.push(d);
    ++digits;
  }
  return out;
}

int base64_digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  return kBad;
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
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i)
      group = (group << 8) | (i < n ? static_cast<std::uint8_t>(bytes[at + i]) : 0u);
    for (std::size_t i = 0; i <= n; ++i) out.push_back(alphabet[(group >> (18 - 6 * i)) & 63]);
    if (pad) out.append(3 - n, '=');
  }
  return out;
}

std::string base64_encode(std::string_view bytes) { return encode_base64_alphabet(bytes, kBase64Alphabet, true); }

std::string base32_encode(std::string_view bytes) { return encode_base32_alphabet(bytes, kBase32Alphabet, true); }

std::string crockford32_encode(std::string_view bytes) {
  return encode_base32_alphabet(bytes, kCrockfordAlphabet, false);
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::size_t digits = 0;
  std::optional<std::string> out = read_digits(text, 6, text.size() / 4 * 3 + 3, [](char c) {
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '=') return kSkip;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return base64_digit(c);
  }, digits);
  if (out && digits % 4 == 1) return std::nullopt;
  return out;
}

std::optional<std::string> base32_decode(std::string_view text, bool crockford) {
  std::size_t digits = 0;
  std::optional<std::string> out = read_digits(text, 5, text.size() / 8 * 5 + 5, [crockford](char c) {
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
  }, digits);
  const std::size_t rest = digits % 8;
  if (out && (rest == 1 || rest == 3 || rest == 6)) return std::nullopt;
  return out;
}

std::optional<std::string> decode_scheme_bytes(std::string_view scheme, std::string_view text) {
  std::size_t digits = 0;
  if (scheme == "hex") {
    std::optional<std::string> out = read_digits(text, 4, text.size() / 2 + 1, [](char c) {
      return is_ascii_space(c) ? kSkip : hex_digit(c);
    }, digits);
    if (out && digits % 2 == 1) return std::nullopt;
    return out;
  }
  if (scheme == "base64" || scheme == "base64url") {
    std::optional<std::string> out = read_digits(text, 6, text.size() / 4 * 3 + 3, [](char c) {
      if (is_ascii_space(c) || c == '=') return kSkip;
      if (c == '+' || c == '-') return 62;
      if (c == '/' || c == '_') return 63;
      return base64_digit(c);
    }, digits);
    if (out && digits % 4 == 1) return std::nullopt;
    return out;
  }
  if (scheme == "base32") return base32_decode(text, false);
  if (scheme == "crockford32") return base32_decode(text, true);
  return std::nullopt;
}

}  // namespace tolvo
