// What a source estimates one navigation step to cost, for the static plan.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace tolvo {

// A maximum of all ones means that no upper bound is known.
inline constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

enum class Latency : std::uint8_t { Memory = 0, Local = 1, Remote = 2 };
enum class Confidence : std::uint8_t { Guess = 0, Bound = 1, Exact = 2 };

struct Estimate {
    std::pair<std::uint64_t, std::uint64_t> nodes{0, 0};  // minimum, maximum
    std::optional<std::pair<std::uint64_t, std::uint64_t>> bytes;
    std::optional<std::uint32_t> requests;
    Latency latency = Latency::Memory;
    Confidence confidence = Confidence::Guess;

    friend bool operator==(const Estimate&, const Estimate&) = default;
};

}  // namespace tolvo
