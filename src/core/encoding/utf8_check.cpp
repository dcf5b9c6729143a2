// The UTF-8 check: 32 bytes at a time with AVX2 where the processor has it
// (the lookup-table method of Keiser and Lemire: three table lookups on the
// nibbles of each byte and the one before it find every ill-formed pair,
// and the bytes two and three back say where a continuation must be), byte
// by byte elsewhere and where the first bad byte must be found.
#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <sys/mman.h>

#include "core/encoding/decoders.h"
#include "core/interrupt/interrupt.h"

namespace tolvo::encoding_detail {

namespace {

std::size_t scalar_prefix(const unsigned char* s, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    // ASCII text thirty-two bytes at a time, then eight.
    while (n - i >= 32) {
      std::uint64_t words[4];
      std::memcpy(words, s + i, sizeof words);
      if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) != 0) break;
      i += 32;
    }
    while (n - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      if ((word & 0x8080808080808080ull) != 0) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return i;
    }
    if (n - i <= need) return i;
    if (s[i + 1] < lo || s[i + 1] > hi) return i;
    for (std::size_t k = 2; k <= need; ++k) {
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return i;
    }
    i += need + 1;
  }
  return n;
}

// Texts shorter than this, and the first this many bytes of longer ones, are
// checked byte by byte: the vector set-up costs more than it saves, and a
// check that fails among the first bytes (the decoder asks again after every
// bad byte) costs none.
constexpr std::size_t kVectorFrom = 64;
// Checked as a whole, then, only when it fails, byte by byte from its start.
// The first block is small and each next one twice the last, up to kBlock:
// a check that fails near its start (the decoder asks once after every bad
// byte) costs about the bytes before the fault, not a whole block.
constexpr std::size_t kFirstBlock = 256;
constexpr std::size_t kBlock = 64 * 1024;
// Blocks between two questions to the interrupt watch (16 MiB).
constexpr std::size_t kBlocksPerQuestion = 256;
// Bytes checked byte by byte between two questions (about a millisecond).
constexpr std::size_t kScalarBlock = std::size_t{1} << 20;

#if defined(__x86_64__)

#define TOLVO_AVX2 __attribute__((target("avx2")))

// Bits of the table method: each names an ill-formed pair of bytes.
constexpr std::uint8_t kTooShort = 1 << 0;   // a lead then ASCII or a lead
constexpr std::uint8_t kTooLong = 1 << 1;    // ASCII then a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;  // E0 then 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;   // F4 then 90..BF, or F5..FF then 90..BF
constexpr std::uint8_t kSurrogate = 1 << 4;  // ED then A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;  // C0 or C1 then a continuation
constexpr std::uint8_t kTooLarge1000 = 1 << 6;  // F5..FF then 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;     // F0 then 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;      // a continuation then a continuation
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

TOLVO_AVX2 inline __m256i table(const std::uint8_t (&t)[16]) {
  const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
  return _mm256_broadcastsi128_si256(half);
}

TOLVO_AVX2 inline __m256i high_nibbles(__m256i v) { return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F)); }

// The bytes of `input` moved `N` places later, the last `N` of `prior` first.
template <int N>
TOLVO_AVX2 inline __m256i earlier(__m256i input, __m256i prior) {
  return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(prior, input, 0x21), 16 - N);
}

struct Tables {
  __m256i byte_1_high, byte_1_low, byte_2_high, incomplete_max;
};

TOLVO_AVX2 Tables make_tables() {
  static constexpr std::uint8_t k1High[16] = {
      kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
      kTwoConts, kTwoConts, kTwoConts, kTwoConts,
      kTooShort | kOverlong2,
      kTooShort,
      kTooShort | kOverlong3 | kSurrogate,
      kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
  static constexpr std::uint8_t k1Low[16] = {
      kCarry | kOverlong3 | kOverlong2 | kOverlong4,
      kCarry | kOverlong2,
      kCarry,
      kCarry,
      kCarry | kTooLarge,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000};
  static constexpr std::uint8_t k2High[16] = {
      kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
      kTooShort, kTooShort, kTooShort, kTooShort};
  // A lead in the last three bytes that needs more bytes than are left.
  alignas(32) static constexpr std::uint8_t kMax[32] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xDF, 0xBF};
  return Tables{table(k1High), table(k1Low), table(k2High),
                _mm256_load_si256(reinterpret_cast<const __m256i*>(kMax))};
}

// Whether [s, s + n) is valid UTF-8 as a whole.
TOLVO_AVX2 bool vector_valid(const Tables& t, const unsigned char* s, std::size_t n) {
  __m256i error = _mm256_setzero_si256();
  __m256i prior = _mm256_setzero_si256();
  __m256i prior_incomplete = _mm256_setzero_si256();
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  auto step = [&](__m256i input) TOLVO_AVX2 {
    if (_mm256_movemask_epi8(input) == 0) {
      // ASCII: well formed unless the bytes before it left a sequence open.
      error = _mm256_or_si256(error, prior_incomplete);
      prior_incomplete = _mm256_setzero_si256();
    } else {
      const __m256i prev1 = earlier<1>(input, prior);
      const __m256i special =
          _mm256_and_si256(_mm256_and_si256(_mm256_shuffle_epi8(t.byte_1_high, high_nibbles(prev1)),
                                            _mm256_shuffle_epi8(t.byte_1_low, _mm256_and_si256(prev1, low_nibble))),
                           _mm256_shuffle_epi8(t.byte_2_high, high_nibbles(input)));
      const __m256i prev2 = earlier<2>(input, prior);
      const __m256i prev3 = earlier<3>(input, prior);
      const __m256i must23 = _mm256_or_si256(_mm256_subs_epu8(prev2, _mm256_set1_epi8(0x60)),
                                             _mm256_subs_epu8(prev3, _mm256_set1_epi8(0x70)));
      const __m256i must23_80 = _mm256_and_si256(must23, _mm256_set1_epi8(static_cast<char>(0x80)));
      error = _mm256_or_si256(error, _mm256_xor_si256(must23_80, special));
      prior_incomplete = _mm256_subs_epu8(input, t.incomplete_max);
    }
    prior = input;
  };
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) step(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
  if (i < n) {
    // The rest padded with ASCII, which ends no sequence early unnoticed.
    alignas(32) unsigned char last[32] = {};
    std::memcpy(last, s + i, n - i);
    step(_mm256_load_si256(reinterpret_cast<const __m256i*>(last)));
  }
  error = _mm256_or_si256(error, prior_incomplete);
  return _mm256_testz_si256(error, error) != 0;
}

bool has_avx2() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return yes;
}

// The length of the longest valid prefix, block by block; with `watched`,
// asking the interrupt between blocks and, on a stop, the length checked.
TOLVO_AVX2 std::size_t vector_prefix(const unsigned char* s, std::size_t n, bool watched, bool& stopped) {
  static const Tables tables = make_tables();
  std::size_t at = 0;
  std::size_t blocks = 0;
  std::size_t block = kFirstBlock;
  while (at < n) {
    if (watched && ++blocks % kBlocksPerQuestion == 0 && interrupt_requested()) {
      stopped = true;
      return at;
    }
    std::size_t end = n - at > block ? at + block : n;
    // A block ends before a character, never inside one: back over at most
    // three continuation bytes (more cannot all belong to one character).
    for (int back = 0; back < 3 && end < n && (s[end] & 0xC0) == 0x80; ++back) --end;
    if (!vector_valid(tables, s + at, end - at)) return at + scalar_prefix(s + at, n - at);
    at = end;
    if (block < kBlock) block *= 2;
  }
  return n;
}

#endif

std::size_t checked_prefix(std::string_view bytes, bool watched, bool& stopped) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
#if defined(__x86_64__)
  if (bytes.size() >= kVectorFrom && has_avx2()) {
    const std::size_t head = scalar_prefix(s, kVectorFrom);
    // A fault that lies whole inside the head; else the head ends at a character's start.
    if (head + 3 < kVectorFrom) return head;
    return head + vector_prefix(s + head, bytes.size() - head, watched, stopped);
  }
#endif
  if (!watched) return scalar_prefix(s, bytes.size());
  // Byte by byte, in blocks, asking between them.
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (interrupt_requested()) {
      stopped = true;
      return at;
    }
    std::size_t end = bytes.size() - at > kScalarBlock ? at + kScalarBlock : bytes.size();
    for (int back = 0; back < 3 && end < bytes.size() && (s[end] & 0xC0) == 0x80; ++back) --end;
    const std::size_t valid = scalar_prefix(s + at, end - at);
    if (valid != end - at) return at + scalar_prefix(s + at, bytes.size() - at);
    at = end;
  }
  return bytes.size();
}

}  // namespace

std::size_t valid_utf8_prefix(std::string_view bytes) {
  bool stopped = false;
  return checked_prefix(bytes, false, stopped);
}

std::size_t valid_utf8_prefix_watched(std::string_view bytes, bool& stopped) {
  stopped = false;
  return checked_prefix(bytes, true, stopped);
}

std::size_t valid_utf8_prefix_of_mapping(std::string_view bytes, bool& stopped) {
  constexpr std::size_t kStep = std::size_t{8} << 20;
  constexpr std::uintptr_t kPage = 4096;
  stopped = false;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto page_down = [](const unsigned char* p) {
    return reinterpret_cast<std::uintptr_t>(p) & ~(kPage - 1);
  };
  // The last eighth is given back: room for the first of what the reader builds, which
  // comes before the reader has given back much of what it passed. The rest stays present
  // for the reader, which reads it first: bringing it in twice would cost more time than it
  // saves memory. Whole pages of the text only.
  std::uintptr_t kept = std::max(page_down(s + kPage - 1), page_down(s + bytes.size() / 8 * 7));
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.size() - at > kStep ? at + kStep : bytes.size();
    for (int back = 0; back < 3 && end < bytes.size() && (s[end] & 0xC0) == 0x80; ++back) --end;
    // Advice only: a page the system cannot bring in faults when read, as without it.
    const std::uintptr_t first = page_down(s + at);
    ::madvise(reinterpret_cast<void*>(first), page_down(s + end - 1) + kPage - first, MADV_POPULATE_READ);
    const std::size_t valid = checked_prefix(bytes.substr(at, end - at), true, stopped);
    if (stopped) return at + valid;
    if (valid != end - at) return at + checked_prefix(bytes.substr(at), true, stopped);
    const std::uintptr_t passed = page_down(s + end);
    if (kept < passed) {
      ::madvise(reinterpret_cast<void*>(kept), passed - kept, MADV_DONTNEED);
      kept = passed;
    }
    at = end;
  }
  return bytes.size();
}

}  // namespace tolvo::encoding_detail
