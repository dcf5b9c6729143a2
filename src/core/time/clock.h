// The per-thread time and default-source services a host embedding the
// engine could fill: a fixed current time and a default object for opening
// sources. Nothing in the system fills them, so both read as absent and the
// clock follows the system clock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace tolvo {

// Whole seconds since the Unix epoch and nanoseconds.
using FixedTime = std::pair<std::int64_t, std::uint32_t>;

// The thread's fixed current time, when a host set one.
std::optional<FixedTime> fixed_now();

// The thread's default object for opening sources, when a host set one; an
// opener accepts it only when it is of the type the opener expects.
std::shared_ptr<const void> preset_source();

// The seconds of `fixed_now` when set; else the system clock's whole seconds
// since the epoch, or 0 for a clock that reads before the epoch.
std::int64_t clock_unix_seconds();

}  // namespace tolvo
