#pragma once

// Removal of repeated capsae after navigation: a capsa repeats an earlier one when both stand on
// the same node with the same registers (names and key texts). The first stays in place and
// takes over the provenance of each repeat and of the repeat's registers.

#include "exec/run/capsa.h"

namespace tolvo {

CapsaList dedupe_capsae(CapsaList capsae);

}  // namespace tolvo
