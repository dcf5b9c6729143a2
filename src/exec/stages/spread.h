#pragma once

// The spread stage `...`: opens each capsa's List topic into one capsa per element, each with the
// element's own provenance where the list's provenance keeps one. `...?` keeps a capsa that
// would give nothing as one capsa with a Null topic.

#include "exec/run/capsa.h"

namespace tolvo {

CapsaList spread_expand(CapsaList capsae, bool outer);

}  // namespace tolvo
