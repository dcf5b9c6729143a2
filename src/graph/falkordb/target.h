// What a falkor:// (or, over TLS, falkors://) target names: a Redis
// connection address, the graph on it and the key properties that name nodes.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::falkordb {

struct FalkorError {
    enum class Kind : std::uint8_t { Redis, Target };
    Kind kind = Kind::Redis;
    std::string text;  // Redis: the client's failure; Target: the target with its password masked

    static FalkorError redis(std::string text) { return {Kind::Redis, std::move(text)}; }
    std::string display() const;
};

struct FalkorTarget {
    std::string address;  // "redis://" or "rediss://" and everything before the graph name
    std::string graph;
    std::vector<std::string> keys;
};

// The target read by its grammar, before anything is sent.
std::expected<FalkorTarget, FalkorError> read_falkor_target(std::string_view target);

}  // namespace tolvo::falkordb
