// Decoders of the WHATWG encodings, one state machine each, written after
// the standard's byte-at-a-time algorithms. A byte that the algorithm hands
// back to the input ("prepend") was always among the last bytes read, so it
// is handed back by moving the read position back.
#include "core/encoding/decoders.h"

#include <unicode/uchar.h>

#include <cstring>
#include <optional>

#include "core/encoding/tables/index.h"
#include "core/text/utf8.h"

namespace tolvo::encoding_detail {

namespace ix = encoding_index;

std::int32_t next_code_point(std::string_view text, std::size_t& i) {
  const std::size_t len = valid_utf8_prefix(text.substr(i, 4));
  const auto b = static_cast<unsigned char>(text[i]);
  const std::size_t size = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (len < size) {
    ++i;
    return -1;
  }
  std::uint32_t cp = size == 1 ? b : size == 2 ? b & 0x1F : size == 3 ? b & 0x0F : b & 0x07;
  for (std::size_t k = 1; k < size; ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  i += size;
  return static_cast<std::int32_t>(cp);
}

std::size_t skip_white_space(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    std::size_t next = pos;
    const std::int32_t c = next_code_point(text, next);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    pos = next;
  }
  return pos;
}

std::string_view trim_end_white_space(std::string_view text) {
  while (!text.empty()) {
    // Back over continuation bytes to the start of the last code point.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t end = start;
    const std::int32_t c = next_code_point(text, end);
    if (c < 0 || end != text.size() || !u_isUWhiteSpace(c)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  text.remove_prefix(skip_white_space(text, 0));
  return trim_end_white_space(text);
}

namespace {

constexpr int kEnd = -1;

// The input queue: reading past the end yields kEnd without moving.
class Input {
 public:
  explicit Input(std::string_view bytes) : bytes_(bytes) {}
  int next() {
    if (pos_ >= bytes_.size()) return kEnd;
    return static_cast<unsigned char>(bytes_[pos_++]);
  }
  // Hands the last `n` bytes read back to the queue.
  void back(std::size_t n) { pos_ -= n; }
  std::string_view rest() const { return bytes_.substr(pos_); }
  void skip(std::size_t n) { pos_ += n; }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// Collects output in a small buffer that is appended to the text in chunks.
class Output {
 public:
  Output(std::string& out, std::uint64_t& replaced) : out_(out), replaced_(replaced) {}
  void byte(int b) {
    room();
    buf_[len_++] = static_cast<char>(b);
  }
  void code_point(std::uint32_t cp) {
    room();
    auto* p = reinterpret_cast<unsigned char*>(buf_ + len_);
    if (cp < 0x80) {
      p[0] = static_cast<unsigned char>(cp);
      len_ += 1;
    } else if (cp < 0x800) {
      p[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
      p[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      len_ += 2;
    } else if (cp < 0x10000) {
      p[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
      p[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      p[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      len_ += 3;
    } else {
      p[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
      p[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
      p[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      p[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      len_ += 4;
    }
  }
  void error() {
    room();
    std::memcpy(buf_ + len_, "\xEF\xBF\xBD", 3);
    len_ += 3;
    ++replaced_;
  }
  // Bytes already known to be valid UTF-8.
  void text(std::string_view valid) {
    flush();
    out_.append(valid);
  }
  void flush() {
    out_.append(buf_, len_);
    len_ = 0;
  }

 private:
  static constexpr std::size_t kChunk = 4096;
  // Every write adds at most 4 bytes, so room() keeps it inside the buffer.
  void room() {
    if (len_ > kChunk) flush();
  }
  std::string& out_;
  std::uint64_t& replaced_;
  char buf_[kChunk + 8];
  std::size_t len_ = 0;
};

bool between(int b, int lo, int hi) { return b >= lo && b <= hi; }

// Code point of a trimmed index, 0 for none.
std::uint32_t lookup(const std::uint16_t* table, std::uint32_t first, std::uint32_t count,
                     std::uint32_t pointer) {
  if (pointer < first || pointer - first >= count) return 0;
  return table[pointer - first];
}

void decode_utf8(Input input, Output& out) {
  std::uint32_t cp = 0;
  int needed = 0, seen = 0, lower = 0x80, upper = 0xBF;
  for (;;) {
    if (needed == 0) {
      // Valid runs are copied whole; the state machine sees only the bytes
      // where a run ends.
      const std::string_view rest = input.rest();
      const std::size_t valid = valid_utf8_prefix(rest);
      if (valid != 0) {
        out.text(rest.substr(0, valid));
        input.skip(valid);
      }
    }
    const int b = input.next();
    if (b == kEnd) {
      if (needed != 0) out.error();
      return;
    }
    if (needed == 0) {
      if (b < 0x80) {
        out.byte(b);
      } else if (between(b, 0xC2, 0xDF)) {
        needed = 1;
        cp = b & 0x1F;
      } else if (between(b, 0xE0, 0xEF)) {
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
        cp = b & 0xF;
      } else if (between(b, 0xF0, 0xF4)) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
        cp = b & 0x7;
      } else {
        out.error();
      }
      continue;
    }
    if (!between(b, lower, upper)) {
      cp = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      input.back(1);
      out.error();
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | static_cast<std::uint32_t>(b & 0x3F);
    if (++seen != needed) continue;
    out.code_point(cp);
    cp = 0;
    needed = seen = 0;
  }
}

void decode_utf16(Input input, bool big_endian, Output& out) {
  int lead = -1;
  std::int32_t surrogate = -1;
  for (;;) {
    const int b = input.next();
    if (b == kEnd) {
      if (lead >= 0 || surrogate >= 0) out.error();
      return;
    }
    if (lead < 0) {
      lead = b;
      continue;
    }
    const std::uint32_t unit = big_endian ? static_cast<std::uint32_t>((lead << 8) | b)
                                          : static_cast<std::uint32_t>((b << 8) | lead);
    lead = -1;
    if (surrogate >= 0) {
      const auto high = static_cast<std::uint32_t>(surrogate);
      surrogate = -1;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        out.code_point(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        continue;
      }
      input.back(2);
      out.error();
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      surrogate = static_cast<std::int32_t>(unit);
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out.error();
    } else {
      out.code_point(unit);
    }
  }
}

void decode_single_byte(std::string_view bytes, const std::uint16_t* index, Output& out) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.byte(b);
    } else if (const std::uint16_t cp = index[b - 0x80]; cp != 0) {
      out.code_point(cp);
    } else {
      out.error();
    }
  }
}

void decode_x_user_defined(std::string_view bytes, Output& out) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.byte(b);
    } else {
      out.code_point(0xF780 + b - 0x80);
    }
  }
}

std::uint32_t gb18030_ranges_code_point(std::uint32_t pointer) {
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
  if (pointer == 7457) return 0xE7C7;
  // The last range whose pointer is not above `pointer`; the first starts at 0.
  std::uint32_t lo = 0, hi = ix::kGb18030RangeCount;
  while (hi - lo > 1) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (ix::kGb18030Ranges[2 * mid] <= pointer) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return ix::kGb18030Ranges[2 * lo + 1] + pointer - ix::kGb18030Ranges[2 * lo];
}

void decode_gb18030(Input input, Output& out) {
  int first = 0, second = 0, third = 0;
  for (;;) {
    const int b = input.next();
    if (b == kEnd) {
      if (first != 0 || second != 0 || third != 0) out.error();
      return;
    }
    if (third != 0) {
      if (!between(b, 0x30, 0x39)) {
        input.back(3);
        first = second = third = 0;
        out.error();
        continue;
      }
      const auto pointer = static_cast<std::uint32_t>(
          (first - 0x81) * (10 * 126 * 10) + (second - 0x30) * (10 * 126) + (third - 0x81) * 10 +
          b - 0x30);
      first = second = third = 0;
      const std::uint32_t cp = gb18030_ranges_code_point(pointer);
      if (cp == 0) {
        out.error();
      } else {
        out.code_point(cp);
      }
      continue;
    }
    if (second != 0) {
      if (between(b, 0x81, 0xFE)) {
        third = b;
        continue;
      }
      input.back(2);
      first = second = 0;
      out.error();
      continue;
    }
    if (first != 0) {
      if (between(b, 0x30, 0x39)) {
        second = b;
        continue;
      }
      const int lead = first;
      first = 0;
      std::uint32_t cp = 0;
      if (between(b, 0x40, 0x7E) || between(b, 0x80, 0xFE)) {
        const int offset = b < 0x7F ? 0x40 : 0x41;
        const auto pointer = static_cast<std::uint32_t>((lead - 0x81) * 190 + (b - offset));
        cp = lookup(ix::kGb18030, ix::kGb18030First, ix::kGb18030Count, pointer);
      }
      if (cp != 0) {
        out.code_point(cp);
        continue;
      }
      if (b < 0x80) input.back(1);
      out.error();
      continue;
    }
    if (b < 0x80) {
      out.byte(b);
    } else if (b == 0x80) {
      out.code_point(0x20AC);
    } else if (b != 0xFF) {
      first = b;
    } else {
      out.error();
    }
  }
}

std::uint32_t big5_code_point(std::uint32_t pointer) {
  if (pointer < ix::kBig5First || pointer - ix::kBig5First >= ix::kBig5Count) return 0;
  const std::uint32_t i = pointer - ix::kBig5First;
  const std::uint32_t low = ix::kBig5[i];
  if ((ix::kBig5Plane2[i / 32] >> (i % 32)) & 1u) return 0x20000 | low;
  return low;
}

void decode_big5(Input input, Output& out) {
  int lead = 0;
  for (;;) {
    const int b = input.next();
    if (b == kEnd) {
      if (lead != 0) out.error();
      return;
    }
    if (lead != 0) {
      const int l = lead;
      lead = 0;
      std::uint32_t cp = 0;
      if (between(b, 0x40, 0x7E) || between(b, 0xA1, 0xFE)) {
        const int offset = b < 0x7F ? 0x40 : 0x62;
        const auto pointer = static_cast<std::uint32_t>((l - 0x81) * 157 + (b - offset));
        // Four pointers decode to a letter and a combining mark.
        switch (pointer) {
          case 1133: out.code_point(0xCA); out.code_point(0x304); continue;
          case 1135: out.code_point(0xCA); out.code_point(0x30C); continue;
          case 1164: out.code_point(0xEA); out.code_point(0x304); continue;
          case 1166: out.code_point(0xEA); out.code_point(0x30C); continue;
          default: cp = big5_code_point(pointer);
        }
      }
      if (cp != 0) {
        out.code_point(cp);
        continue;
      }
      if (b < 0x80) input.back(1);
      out.error();
      continue;
    }
    if (b < 0x80) {
      out.byte(b);
    } else if (between(b, 0x81, 0xFE)) {
      lead = b;
    } else {
      out.error();
    }
  }
}

void decode_euc_jp(Input input, Output& out) {
  int lead = 0;
  bool jis0212 = false;
  for (;;) {
    const int b = input.next();
    if (b == kEnd) {
      if (lead != 0) out.error();
      return;
    }
    if (lead == 0x8E && between(b, 0xA1, 0xDF)) {
      lead = 0;
      out.code_point(0xFF61 - 0xA1 + b);
      continue;
    }
    if (lead == 0x8F && between(b, 0xA1, 0xFE)) {
      jis0212 = true;
      lead = b;
      continue;
    }
    if (lead != 0) {
      const int l = lead;
      lead = 0;
      std::uint32_t cp = 0;
      if (between(l, 0xA1, 0xFE) && between(b, 0xA1, 0xFE)) {
        const auto pointer = static_cast<std::uint32_t>((l - 0xA1) * 94 + b - 0xA1);
        cp = jis0212 ? lookup(ix::kJis0212, ix::kJis0212First, ix::kJis0212Count, pointer)
                     : lookup(ix::kJis0208, ix::kJis0208First, ix::kJis0208Count, pointer);
      }
      jis0212 = false;
      if (cp != 0) {
        out.code_point(cp);
        continue;
      }
      if (b < 0x80) input.back(1);
      out.error();
      continue;
    }
    if (b < 0x80) {
      out.byte(b);
    } else if (b == 0x8E || b == 0x8F || between(b, 0xA1, 0xFE)) {
      lead = b;
    } else {
      out.error();
    }
  }
}

void decode_iso_2022_jp(Input input, Output& out) {
  enum class State { Ascii, Roman, Katakana, LeadByte, TrailByte, EscapeStart, Escape };
  State state = State::Ascii, output_state = State::Ascii;
  int lead = 0;
  bool output_flag = false;
  for (;;) {
    const int b = input.next();
    switch (state) {
      case State::Ascii:
      case State::Roman:
        if (b == 0x1B) {
          state = State::EscapeStart;
        } else if (b == kEnd) {
          return;
        } else if (state == State::Roman && b == 0x5C) {
          output_flag = false;
          out.code_point(0xA5);
        } else if (state == State::Roman && b == 0x7E) {
          output_flag = false;
          out.code_point(0x203E);
        } else if (b < 0x80 && b != 0x0E && b != 0x0F) {
          output_flag = false;
          out.byte(b);
        } else {
          output_flag = false;
          out.error();
        }
        break;
      case State::Katakana:
        if (b == 0x1B) {
          state = State::EscapeStart;
        } else if (b == kEnd) {
          return;
        } else if (between(b, 0x21, 0x5F)) {
          output_flag = false;
          out.code_point(0xFF61 - 0x21 + b);
        } else {
          output_flag = false;
          out.error();
        }
        break;
      case State::LeadByte:
        if (b == 0x1B) {
          state = State::EscapeStart;
        } else if (b == kEnd) {
          return;
        } else if (between(b, 0x21, 0x7E)) {
          output_flag = false;
          lead = b;
          state = State::TrailByte;
        } else {
          output_flag = false;
          out.error();
        }
        break;
      case State::TrailByte:
        if (b == 0x1B) {
          state = State::EscapeStart;
          out.error();
        } else if (between(b, 0x21, 0x7E)) {
          state = State::LeadByte;
          const auto pointer = static_cast<std::uint32_t>((lead - 0x21) * 94 + b - 0x21);
          const std::uint32_t cp =
              lookup(ix::kJis0208, ix::kJis0208First, ix::kJis0208Count, pointer);
          if (cp == 0) {
            out.error();
          } else {
            out.code_point(cp);
          }
        } else {
          // At the end the queue stays at its end, so the lead-byte state
          // then finishes.
          state = State::LeadByte;
          out.error();
        }
        break;
      case State::EscapeStart:
        if (b == 0x24 || b == 0x28) {
          lead = b;
          state = State::Escape;
          break;
        }
        if (b != kEnd) input.back(1);
        output_flag = false;
        state = output_state;
        out.error();
        break;
      case State::Escape: {
        const int l = lead;
        lead = 0;
        std::optional<State> next;
        if (l == 0x28 && b == 0x42) next = State::Ascii;
        if (l == 0x28 && b == 0x4A) next = State::Roman;
        if (l == 0x28 && b == 0x49) next = State::Katakana;
        if (l == 0x24 && (b == 0x40 || b == 0x42)) next = State::LeadByte;
        if (next) {
          state = output_state = *next;
          const bool was_output = output_flag;
          output_flag = true;
          if (was_output) out.error();
          break;
        }
        input.back(b == kEnd ? 1 : 2);
        output_flag = false;
        state = output_state;
        out.error();
        break;
      }
    }
  }
}

void decode_shift_jis(Input input, Output& out) {
  int lead = 0;
  for (;;) {
    const int b = input.next();
    if (b == kEnd) {
      if (lead != 0) out.error();
      return;
    }
    if (lead != 0) {
      const int l = lead;
      lead = 0;
      std::uint32_t cp = 0;
      if (between(b, 0x40, 0x7E) || between(b, 0x80, 0xFC)) {
        const int offset = b < 0x7F ? 0x40 : 0x41;
        const int lead_offset = l < 0xA0 ? 0x81 : 0xC1;
        const auto pointer = static_cast<std::uint32_t>((l - lead_offset) * 188 + b - offset);
        if (pointer >= 8836 && pointer <= 10715) {
          out.code_point(0xE000 - 8836 + pointer);  // the private-use rows
          continue;
        }
        cp = lookup(ix::kJis0208, ix::kJis0208First, ix::kJis0208Count, pointer);
      }
      if (cp != 0) {
        out.code_point(cp);
        continue;
      }
      if (b < 0x80) input.back(1);
      out.error();
      continue;
    }
    if (b <= 0x80) {
      out.code_point(static_cast<std::uint32_t>(b));
    } else if (between(b, 0xA1, 0xDF)) {
      out.code_point(0xFF61 - 0xA1 + b);
    } else if (between(b, 0x81, 0x9F) || between(b, 0xE0, 0xFC)) {
      lead = b;
    } else {
      out.error();
    }
  }
}

void decode_euc_kr(Input input, Output& out) {
  int lead = 0;
  for (;;) {
    const int b = input.next();
    if (b == kEnd) {
      if (lead != 0) out.error();
      return;
    }
    if (lead != 0) {
      const int l = lead;
      lead = 0;
      std::uint32_t cp = 0;
      if (between(b, 0x41, 0xFE)) {
        const auto pointer = static_cast<std::uint32_t>((l - 0x81) * 190 + (b - 0x41));
        cp = lookup(ix::kEucKr, ix::kEucKrFirst, ix::kEucKrCount, pointer);
      }
      if (cp != 0) {
        out.code_point(cp);
        continue;
      }
      if (b < 0x80) input.back(1);
      out.error();
      continue;
    }
    if (b < 0x80) {
      out.byte(b);
    } else if (between(b, 0x81, 0xFE)) {
      lead = b;
    } else {
      out.error();
    }
  }
}

}  // namespace

void decode_into(std::string_view bytes, const Encoding& encoding, std::string& out,
                 std::uint64_t& replaced) {
  Output o(out, replaced);
  switch (encoding.kind) {
    case DecoderKind::Utf8: decode_utf8(Input(bytes), o); break;
    case DecoderKind::Utf16Le: decode_utf16(Input(bytes), false, o); break;
    case DecoderKind::Utf16Be: decode_utf16(Input(bytes), true, o); break;
    case DecoderKind::SingleByte: decode_single_byte(bytes, encoding.single_byte_index, o); break;
    case DecoderKind::XUserDefined: decode_x_user_defined(bytes, o); break;
    case DecoderKind::Gb18030: decode_gb18030(Input(bytes), o); break;
    case DecoderKind::Big5: decode_big5(Input(bytes), o); break;
    case DecoderKind::EucJp: decode_euc_jp(Input(bytes), o); break;
    case DecoderKind::Iso2022Jp: decode_iso_2022_jp(Input(bytes), o); break;
    case DecoderKind::ShiftJis: decode_shift_jis(Input(bytes), o); break;
    case DecoderKind::EucKr: decode_euc_kr(Input(bytes), o); break;
  }
  o.flush();
}

}  // namespace tolvo::encoding_detail
