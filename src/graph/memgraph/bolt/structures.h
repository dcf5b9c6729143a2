// The tagged structures of Bolt: its messages, and the graph and time values
// a record may carry, with the typed reading of nodes and relationships.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/memgraph/bolt/packstream.h"

namespace tolvo::bolt {

namespace tag {
// Requests.
inline constexpr std::uint8_t kHello = 0x01;
inline constexpr std::uint8_t kGoodbye = 0x02;
inline constexpr std::uint8_t kReset = 0x0F;
inline constexpr std::uint8_t kRun = 0x10;
inline constexpr std::uint8_t kPull = 0x3F;
// Answers.
inline constexpr std::uint8_t kSuccess = 0x70;
inline constexpr std::uint8_t kRecord = 0x71;
inline constexpr std::uint8_t kIgnored = 0x7E;
inline constexpr std::uint8_t kFailure = 0x7F;
// Values.
inline constexpr std::uint8_t kNode = 0x4E;
inline constexpr std::uint8_t kRelationship = 0x52;
inline constexpr std::uint8_t kDate = 0x44;
inline constexpr std::uint8_t kTime = 0x54;
inline constexpr std::uint8_t kLocalTime = 0x74;
inline constexpr std::uint8_t kLocalDateTime = 0x64;
// A date and time with an offset or a zone name: the older form counts the
// seconds of the local wall clock, the newer one those of UTC.
inline constexpr std::uint8_t kDateTimeLocal = 0x46;
inline constexpr std::uint8_t kDateTimeUtc = 0x49;
inline constexpr std::uint8_t kDateTimeZoneLocal = 0x66;
inline constexpr std::uint8_t kDateTimeZoneUtc = 0x69;
inline constexpr std::uint8_t kDuration = 0x45;
inline constexpr std::uint8_t kPoint2D = 0x58;
inline constexpr std::uint8_t kPoint3D = 0x59;
}  // namespace tag

struct NodeCell {
    std::int64_t id = 0;
    std::vector<std::string> labels;
    const PackValue* properties = nullptr;  // a map
};

struct RelationshipCell {
    std::string type;
    const PackValue* properties = nullptr;  // a map
};

// The value as a node (id, labels, properties) or a relationship (type and
// properties; its ids are not needed), when it is one.
std::optional<NodeCell> read_node(const PackValue& value);
std::optional<RelationshipCell> read_relationship(const PackValue& value);

}  // namespace tolvo::bolt
