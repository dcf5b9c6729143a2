#pragma once

// The context commands that look at a capsa's neighbours or its partition: shift, window and
// zscore. Each keeps the context's length and order; the arguments were checked by the parser.

#include "core/syntax/ast.h"
#include "exec/run/capsa.h"
#include "exec/stages/dispatch.h"

namespace tolvo {

// `shift(N)`, `shift(N, key)`: every capsa takes the value and the provenance of the capsa N
// places before it in its partition (after it for a negative N); Null and an empty provenance
// where there is none. Every capsa comes out without members.
CapsaList shift_context(const Command& call, CapsaList capsae, const StageContext& context);

// `window(a..b)`, `window(N)`, either with a key: every capsa becomes a group of copies of the
// capsae from offset a to offset b around it (N: the capsa and the N - 1 before it), clipped to
// its partition; its topic is the List of their values, its provenance theirs merged.
CapsaList window_context(const Command& call, CapsaList capsae, const StageContext& context);

// `zscore`, `zscore(sample)`, with an optional key: every capsa's number standardized over its
// partition, Null where no score is defined. Every capsa comes out without members.
CapsaList zscore_context(const Command& call, CapsaList capsae, const StageContext& context);

}  // namespace tolvo
