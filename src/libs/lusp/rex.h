// The library's own pattern engine for value constraints: a small dialect compiled to an
// instruction list and matched by simulating all threads at once, so matching costs at most
// text length times program length and no pattern can backtrack exponentially. It answers only
// whether the pattern occurs somewhere in the text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvo::lusp {

using RexRanges = std::shared_ptr<const std::vector<std::pair<char32_t, char32_t>>>;

enum class RexOp : std::uint8_t { Char, Any, Class, AssertStart, AssertEnd, Split, Jump, Match };

struct RexInst {
  RexOp op = RexOp::Match;
  char32_t ch = 0;           // Char
  bool negated = false;      // Class
  RexRanges ranges;          // Class
  std::uint32_t first = 0;   // Split, Jump
  std::uint32_t second = 0;  // Split
};

using RexProgram = std::vector<RexInst>;

// None for a text above 4096 bytes, an invalid pattern or a pattern beyond the compile limits
// (nesting 128, counts 1024, 200000 instructions).
std::optional<RexProgram> compile_rex(std::string_view pattern);

// Whether some substring of the text (possibly empty) matches.
bool rex_is_match(const RexProgram& program, std::string_view text);

}  // namespace tolvo::lusp
