// Which registers a tree pushes and recalls, and the capture rule of macro
// expansions: a register a macro's expansion pushes on its own may not be
// read by the query around it.
#include "core/syntax/parse/pipeline_internal.h"
#include "core/syntax/visitor.h"
#include "core/value/text.h"

namespace tolvo {

namespace {

class UsageCount final : public QueryVisitor {
 public:
  RegisterUsage usage;

  void visit_path_element(const PathItem& item) override {
    if (const PatternPush* push = item.as<PatternPush>(); push && push->name) pushed(*push->name);
    walk_path_element(*this, item);
  }
  void visit_stage(const Stage& s) override {
    switch (s.kind()) {
      case StageKind::Push: pushed(s.as<PushStage>()->name); break;
      case StageKind::Subcontext: pushed(s.as<SubcontextStage>()->name); break;
      case StageKind::ExprPush: pushed(s.as<ExprPushStage>()->name); break;
      case StageKind::AggPush: pushed(s.as<AggPushStage>()->name); break;
      case StageKind::RecordPush: pushed(s.as<RecordPushStage>()->name); break;
      case StageKind::AggRecall: recalled(s.as<AggRecallStage>()->reg); break;
      default: break;
    }
    walk_stage(*this, s);
  }
  void visit_expr(const Expr& e) override {
    if (const RecallExpr* r = e.as<RecallExpr>()) recalled(r->reg);
    walk_expr(*this, e);
  }

 private:
  void pushed(const std::optional<std::string>& name) {
    if (name) ++usage.pushes[*name];
  }
  void recalled(const RegisterRef& reg) {
    if (reg.form == RegisterForm::Named) ++usage.recalls[reg.name];
  }
};

// The names an argument mentions: push names, step names, named and
// numbered register reads, and literal texts. Whatever names a register
// here counts as passing it to the macro.
class Mentions final : public QueryVisitor {
 public:
  std::vector<std::string> names;

  void visit_path_element(const PathItem& item) override {
    if (const Step* s = item.as<Step>(); s && !s->matcher.text.empty())
      names.push_back(s->matcher.text);
    walk_path_element(*this, item);
  }
  void visit_stage(const Stage& s) override {
    const std::optional<std::string>* name = nullptr;
    if (const PushStage* p = s.as<PushStage>()) name = &p->name;
    if (const ExprPushStage* p = s.as<ExprPushStage>()) name = &p->name;
    if (const SubcontextStage* p = s.as<SubcontextStage>()) name = &p->name;
    if (name && *name) names.push_back(**name);
    walk_stage(*this, s);
  }
  void visit_expr(const Expr& e) override {
    if (const RecallExpr* r = e.as<RecallExpr>()) {
      if (r->reg.form == RegisterForm::Named) names.push_back(r->reg.name);
      if (r->reg.form == RegisterForm::Position) names.push_back(std::to_string(r->reg.position));
    } else if (const LiteralExpr* lit = e.as<LiteralExpr>()) {
      names.push_back(value_display(lit->value));
    }
    walk_expr(*this, e);
  }
};

}  // namespace

RegisterUsage register_usage(const Query& query) {
  UsageCount count;
  count.visit_query(query);
  return std::move(count.usage);
}

RegisterUsage expr_register_usage(const Expr& expr) {
  UsageCount count;
  count.visit_expr(expr);
  return std::move(count.usage);
}

RegisterUsage stages_register_usage(const std::vector<Stage>& stages) {
  UsageCount count;
  for (const Stage& s : stages) count.visit_stage(s);
  return std::move(count.usage);
}

std::vector<std::string> registers_mentioned(const Expr& expr) {
  Mentions mentions;
  mentions.visit_expr(expr);
  return std::move(mentions.names);
}

std::map<std::string, std::uint64_t> argument_registers(const std::vector<Expr>& args) {
  std::map<std::string, std::uint64_t> counts;
  for (const Expr& arg : args)
    for (std::string& name : registers_mentioned(arg)) ++counts[std::move(name)];
  return counts;
}

void record_macro_pushes(Parser& p, std::string_view macro,
                         const std::map<std::string, std::uint64_t>& arguments,
                         const RegisterUsage& expansion) {
  for (const auto& [reg, pushes] : expansion.pushes) {
    if (arguments.count(reg)) continue;
    auto recalled = expansion.recalls.find(reg);
    p.macro_pushes.push_back(MacroPush{std::string(macro), reg, pushes,
                                       recalled == expansion.recalls.end() ? 0 : recalled->second});
  }
}

Status check_macro_captures(Parser& p, const Query& query) {
  if (p.macro_pushes.empty()) return {};
  const RegisterUsage usage = register_usage(query);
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
    auto recalls = usage.recalls.find(reg);
    if (recalls == usage.recalls.end() || recalls->second <= summed.body_recalls) continue;
    return fail("macro '&" + summed.macro + "' pushes the register '." + reg +
                "', and the surrounding query recalls '$." + reg +
                "' \u2014 capture must be invited through an argument: pass '$." + reg +
                "' (or the bare name) to '&" + summed.macro + "', or rename the emitted push");
  }
  return {};
}

}  // namespace tolvo
