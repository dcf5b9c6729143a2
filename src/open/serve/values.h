// Values as a served adapter's child writes them: JSON scalars and arrays as
// they are, and typed forms {"t": kind, "v": ...} for what JSON lacks
// (instants, durations, quantities) and for exact kinds.
#pragma once

#include "core/value/value.h"
#include "open/serve/json.h"

namespace tolvo {

// Never refuses: a member of the wrong kind takes its fallback, an object
// that is no typed form is Null.
Value decode_served_value(const ServeReply& value);

}  // namespace tolvo
