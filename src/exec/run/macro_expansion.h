#pragma once

// Macro bodies run at parse time through the real driver, over the reflected tree of the call's
// arguments: a plain macro over that tree alone, a data-aware one over the tree with the
// document's data hung under its root as "data". A body runs in a run frame of its own with the
// default run options (shell refused, nothing mounted, no library), whatever the run the parse
// serves may do, so that a query file merely opened cannot start programs; the environment check
// of the body comes first.

#include "core/reflect/tree.h"
#include "core/syntax/macro_runner.h"
#include "exec/run/entry.h"

namespace tolvo {

// The body over the tree from its root; values, or node ids of that tree.
RunEntryResult run_over_tree(const Query& query, const TolvoTree& tree);
RunEntryResult run_over_data_tree(const Query& query, const DataTolvoTree& tree);

MacroRunner make_macro_runner();

}  // namespace tolvo
