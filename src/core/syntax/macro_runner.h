// How the parser runs a macro's body. Running a query belongs to the
// executor, which sits above the parser; it hands the parser a runner.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/syntax/ast.h"
#include "core/syntax/error.h"

namespace tolvo {

class Adapter;

// One expansion: the macro's body, with its arguments already substituted,
// to run over the reflected tree of `bindings`.
struct MacroRunRequest {
  const Query* body = nullptr;
  // (parameter name, argument expression) in parameter order; a rest
  // parameter comes last, bound to the list of the remaining arguments.
  std::vector<std::pair<std::string, Expr>> bindings;
  // The last binding is the rest parameter's list (a `ListExpr`).
  bool rest = false;
  // A data-aware macro's document, hung under the tree's root as '/data'; null
  // for a plain macro.
  std::shared_ptr<Adapter> data;
};

// The run's result: node ids (variant 0) or values (variant 1), in order.
using MacroRunResult = std::variant<std::vector<std::uint64_t>, ValueList>;

// Runs one expansion in a run frame of its own. The body always runs with
// the default run options: the shell refused and no environment mounted,
// whatever the run the parse serves may do (the environment check comes
// first and its failure is the answer). Macro text is spliced into the
// query, so a body that could start programs would run them at parse time.
using MacroRunner = std::function<std::expected<MacroRunResult, TolvoError>(const MacroRunRequest&)>;

}  // namespace tolvo
