// The capture rule of macro expansions: a register a macro's expansion
// pushes on its own may not be read by the query around it. What a piece
// pushes and recalls comes from its reflected summary.
#include "core/reflect/summaries.h"
#include "core/syntax/parse/pipeline_internal.h"

namespace tolvo {

std::map<std::string, std::uint64_t> argument_registers(const std::vector<Expr>& args) {
  std::map<std::string, std::uint64_t> counts;
  for (const Expr& arg : args)
    for (const std::string& name : mentioned_names(arg)) ++counts[name];
  return counts;
}

void record_macro_pushes(Parser& p, std::string_view macro,
                         const std::map<std::string, std::uint64_t>& arguments,
                         const RegisterUsage& expansion) {
  for (const auto& [reg, pushes] : expansion.pushed) {
    if (arguments.count(reg)) continue;
    auto recalled = expansion.recalled.find(reg);
    p.macro_pushes.push_back(MacroPush{std::string(macro), reg, pushes,
                                       recalled == expansion.recalled.end() ? 0 : recalled->second});
  }
}

Status check_macro_captures(Parser& p, const Query& query) {
  if (p.macro_pushes.empty()) return {};
  const RegisterUsage usage = register_usage_of_query(query);
  struct Summed {
    std::string macro;
    std::uint64_t body_recalls = 0;
  };
  std::map<std::string, Summed> by_register;
  for (const MacroPush& push : p.macro_pushes) {
    auto [it, fresh] = by_register.try_emplace(push.register_name, Summed{push.macro, 0});
    it->second.body_recalls += push.body_recalls;
  }
  for (const auto& [reg, summed] : by_register) {
    auto recalls = usage.recalled.find(reg);
    if (recalls == usage.recalled.end() || recalls->second <= summed.body_recalls) continue;
    return fail("macro '&" + summed.macro + "' pushes the register '." + reg +
                "', and the surrounding query recalls '$." + reg +
                "' \u2014 capture must be invited through an argument: pass '$." + reg +
                "' (or the bare name) to '&" + summed.macro + "', or rename the emitted push");
  }
  return {};
}

}  // namespace tolvo
