// Block sims by canonical name: sections, entries and senses, notes,
// quotations, speeches, lists and items, tables, and the generic rule.
#pragma once

#include "text/readers/koine/converter.h"

namespace tolvo {

void convert_block_sim(KoineConverter& cx, const vemra::para::SimBlock& sim);

}  // namespace tolvo
