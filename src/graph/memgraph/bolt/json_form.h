// Bolt values in the JSON data model, as property values are read.
#pragma once

#include <optional>

#include "formats/json/value_tree.h"
#include "graph/memgraph/bolt/packstream.h"

namespace tolvo::bolt {

// Null, booleans, integers, texts and lists as themselves; a float that is
// not finite as null; bytes as a list of numbers; a map as an object with its
// keys in byte order; a duration as [seconds, nanoseconds], counting a month
// as 2,629,800 seconds and a day as 86,400; dates and times as texts (RFC 3339
// forms, a time or date-time keeping its offset, a zone name turned into its
// offset at that instant). Points, graph structures, a time the calendar
// cannot place (a leap second among them) and a zone the system does not know
// have no form, nor has a list or map that holds one.
std::optional<json::JsonValue> json_form(const PackValue& value);

}  // namespace tolvo::bolt
