#pragma once

// `@| ungroup`: every group capsa gives way to its members, in their order, each carrying the
// group's registers after its own. Capsae without members pass as they are; a member that is a
// group itself stays one, so each ungroup opens one level.

#include "exec/run/capsa.h"

namespace tolvo {

CapsaList ungroup_expand(CapsaList capsae);

}  // namespace tolvo
