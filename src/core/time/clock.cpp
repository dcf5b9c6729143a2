#include "core/time/clock.h"

#include <chrono>

namespace tolvo {

std::optional<FixedTime> fixed_now() { return std::nullopt; }

std::shared_ptr<const void> preset_source() { return nullptr; }

std::int64_t clock_unix_seconds() {
    if (const std::optional<FixedTime> fixed = fixed_now()) return fixed->first;
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

}  // namespace tolvo
