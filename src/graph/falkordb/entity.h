// The cells of FalkorDB's verbose replies as values, texts, and nodes or
// relationships (arrays of [key, value] pairs).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/adapter/adapter.h"
#include "net/resp/reply.h"

namespace tolvo::falkordb {

// nil as Null, an integer as Int, an array as a List of its cells, a bulk or
// status string as Text: a string property stays the text it was stored as.
Value falkor_reply_value(const resp::RespValue& cell);

// An integer as its digits, a bulk or status string as UTF-8; none otherwise.
std::optional<std::string> falkor_reply_text(const resp::RespValue& cell);

struct GraphEntity {
    std::vector<std::string> labels;
    PropertyList properties;
    std::optional<std::string> type;  // relationships only
    std::int64_t id = 0;
};

// The node or relationship a cell holds; none when it is neither or has no
// id of 0 or more.
std::optional<GraphEntity> falkor_entity(const resp::RespValue& cell);

}  // namespace tolvo::falkordb
