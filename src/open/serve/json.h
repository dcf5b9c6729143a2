// The JSON forms of the served-adapter protocol. A request keeps its members
// in the order they were added, since "op" leads every request and its text
// is the reply cache's key. A reply is read by member names alone, so it is
// held in the reader's keyed form, which stays fast however many members a
// child sends. Both keep a number's kind: 1 (unsigned), -1 (integer) and 1.0
// (floating point) differ.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

using ServeRequest = nlohmann::ordered_json;
using ServeReply = nlohmann::json;

// Replies nest at most this deep; a deeper one is a bad message.
inline constexpr int kMaxReplyDepth = 256;

// The compact text of a JSON value: members in their order, no white space;
// text that is not UTF-8 is written with U+FFFD in its place.
template <class Json>
std::string compact_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Exactly one JSON value, white space around it allowed; else the reader's
// message, or the depth bound's.
std::expected<ServeReply, std::string> parse_reply_text(std::string_view text);

// A node id in a reply: a number of the unsigned-integer kind.
inline std::optional<std::uint64_t> reply_node(const ServeReply& value) {
    if (!value.is_number_unsigned()) return std::nullopt;
    return value.get<std::uint64_t>();
}

}  // namespace tolvo
