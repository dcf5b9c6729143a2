#pragma once

// A number that names the innermost run frame, different for every frame pushed while the process
// lives; 0 when no run is under way. A source that keeps what it read ahead for one run only
// drops it when the number it kept it under is no longer current.

#include <cstdint>

namespace tolvo {

std::uint64_t current_run_serial();

}  // namespace tolvo
