// The pattern engine on any pattern and text (split at the first NUL byte, or the input as
// both): compiling stays within its limits and matching within text x program steps.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "libs/lusp/rex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view pattern = input.substr(0, nul);
  // Matching costs up to text x program steps and a program may hold 200000 instructions, so
  // the text is kept short enough for each run to stay well inside the fuzzer's time limit.
  const std::string_view text = (nul == std::string_view::npos ? input : input.substr(nul + 1)).substr(0, 256);
  if (auto program = tolvo::lusp::compile_rex(pattern)) (void)tolvo::lusp::rex_is_match(*program, text);
  return 0;
}
