// Requests and replies as musp frames: one typed lusp data point per scalar,
// under namepaths rooted at "/@serve", a list marked by the point "kind" =
// "list" at its own namepath. A frame carries the same structure as the JSON
// line it stands for.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "libs/lusp/builder.h"
#include "open/serve/error.h"
#include "open/serve/json.h"

namespace tolvo {

// Adds the points of one member `key` with its value under `prefix`; a point
// the builder refuses is written as its JSON text ("str-json") or, failing
// that too, left out.
void encode_frame_value(lusp::LuspBuilder& builder, const std::string& prefix, const std::string& key,
                        const ServeRequest& value);

// The whole request as a frame: ".!lusp", then one line per point.
std::string request_frame(const ServeRequest& request);

// The reply object of one frame, its list objects turned into arrays; a
// frame the lusp reader refuses, or a path that runs through a scalar, is a
// protocol failure ("musp frame: ...").
std::expected<ServeReply, ServeError> decode_frame(std::string_view text);

}  // namespace tolvo
