#include "core/adapter/step_reads.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tolvo {

namespace {

// Orderings and picks that keep the capsae they are given (nodes stay nodes), their keys read from each.
constexpr std::array<std::string_view, 9> kKeepingCommands{"sort_by", "unique_by", "min_by", "max_by", "top",
                                                           "bottom",  "first",     "last",   "reverse"};
// Aggregates and closings over the topics of the capsae, which make values of them.
constexpr std::array<std::string_view, 16> kTopicClosings{"count",  "sum",  "product", "min",   "max",  "mean",
                                                          "avg",    "median", "unique", "json", "jsonl", "csv",
                                                          "pretty", "table",  "join",   "lusp"};

template <std::size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class ReadsWalk {
public:
    std::vector<std::string> properties;
    // Whether the capsae carry values as their topics (else they are the nodes themselves).
    bool values = false;
    // Whether a `::name` still reads a node the step found (not after an aggregate).
    bool nodes_read = true;

    bool expr(const Expr& e) {
        if (const PathExpr* path = e.as<PathExpr>()) return property(path->branch);
        if (e.is<LiteralExpr>() || e.is<OrdinalExpr>()) return true;
        if (e.is<TopicExpr>() || e.is<RecallExpr>()) return values;
        if (const FieldExpr* field = e.as<FieldExpr>()) return values && expr(*field->base);
        if (const ArithExpr* arith = e.as<ArithExpr>()) return expr(*arith->left) && expr(*arith->right);
        if (const NegExpr* neg = e.as<NegExpr>()) return expr(*neg->operand);
        if (const ParensExpr* parens = e.as<ParensExpr>()) return condition(*parens->condition);
        if (const CondExpr* cond = e.as<CondExpr>())
            return condition(*cond->condition) && expr(*cond->then) && expr(*cond->otherwise);
        if (const CoalesceExpr* coalesce = e.as<CoalesceExpr>()) return expr(*coalesce->left) && expr(*coalesce->right);
        if (const ListExpr* list = e.as<ListExpr>())
            return std::all_of(list->items.begin(), list->items.end(), [&](const Expr& item) { return expr(item); });
        if (const InterpExpr* interp = e.as<InterpExpr>()) {
            for (const InterpPiece& piece : interp->pieces) {
                if (piece.kind == InterpPieceKind::Text) continue;
                if (!expr(*piece.expr)) return false;
                if (piece.kind == InterpPieceKind::Default && !expr(*piece.fallback)) return false;
            }
            return true;
        }
        return false;
    }

    bool condition(const Condition& c) {
        if (const OrCond* either = c.as<OrCond>()) return condition(*either->left) && condition(*either->right);
        if (const AndCond* both = c.as<AndCond>()) return condition(*both->left) && condition(*both->right);
        if (const NotCond* negated = c.as<NotCond>()) return condition(*negated->inner);
        if (const CompareCond* compare = c.as<CompareCond>()) return expr(compare->left) && expr(compare->right);
        if (const ValueCond* value = c.as<ValueCond>()) return expr(value->expr);
        return false;
    }

    bool predicate(const Predicate& p) {
        const Condition* c = p.condition();
        return !c || condition(*c);
    }

    bool args(const std::vector<CommandArg>& list) {
        for (const CommandArg& arg : list) {
            if (const ArgExpr* e = arg.as<ArgExpr>()) {
                if (!expr(e->expr)) return false;
            } else if (const ArgOption* option = arg.as<ArgOption>()) {
                if (option->value && !expr(*option->value)) return false;
            } else if (const ArgPairwise* pairwise = arg.as<ArgPairwise>()) {
                if (!expr(pairwise->names) || !expr(pairwise->values)) return false;
            }
        }
        return true;
    }

    // Whether the stage is known to read only named properties of the nodes; `i` moves past
    // the stages it takes (a `group(…)` with the `count` after it).
    bool stage(const std::vector<Stage>& stages, std::size_t& i) {
        const Stage& s = stages[i];
        if (const FilterStage* filter = s.as<FilterStage>()) return condition(filter->condition);
        if (const SelectStage* select = s.as<SelectStage>()) return predicate(select->predicate);
        if (const ExprStage* e = s.as<ExprStage>()) return made_values(expr(e->expr));
        if (const RecordWithStage* with = s.as<RecordWithStage>()) return made_values(args(with->record.args));
        if (const CmdStage* cmd = s.as<CmdStage>()) {
            const Command& call = cmd->command;
            return (call.name == "rec" || call.name == "record") && made_values(args(call.args));
        }
        const AggStage* agg = s.as<AggStage>();
        if (!agg) return false;
        const Command& call = agg->command;
        if (one_of(call.name, kKeepingCommands)) return args(call.args);
        const bool counted = i + 1 < stages.size() && stages[i + 1].is<CmdStage>() &&
                             stages[i + 1].as<CmdStage>()->command.name == "count" &&
                             stages[i + 1].as<CmdStage>()->command.args.empty();
        if (call.name == "group" && counted) {
            if (!args(call.args)) return false;
            ++i;
            return aggregated();
        }
        // Over the nodes themselves only a count reads nothing of them.
        if (!one_of(call.name, kTopicClosings) || !call.args.empty() || (!values && call.name != "count")) return false;
        return aggregated();
    }

private:
    bool property(const Branch& branch) {
        if (branch.anchor.kind != AnchorKind::Root || !branch.steps.empty() || !branch.projection ||
            branch.projection->kind != ProjectionKind::Property || !branch.projection->key || !nodes_read)
            return false;
        if (std::find(properties.begin(), properties.end(), *branch.projection->key) == properties.end())
            properties.push_back(*branch.projection->key);
        return true;
    }
    bool made_values(bool plain) {
        values = true;
        return plain;
    }
    bool aggregated() {
        values = true;
        nodes_read = false;
        return true;
    }
};

bool plain_last_step(const Step& step) {
    if (!step.alts.empty() || step.matcher.kind == MatcherKind::Dot) return false;
    // A walk's node tests (traits, leaves, depths) only choose among the nodes it reads.
    if (step.axis.kind == AxisKind::Descendant || step.axis.kind == AxisKind::Universal) return true;
    return step.axis.kind == AxisKind::Child && step.axis.reach == Reach::None && step.traits.empty() && !step.leaf;
}

}  // namespace

std::optional<StepReads> last_step_reads(const Query& query) {
    if (!query.correlations.empty() || query.branches.size() != 1) return std::nullopt;
    const Branch& branch = query.branches.front();
    if (branch.anchor.kind != AnchorKind::Root && branch.anchor.kind != AnchorKind::Caret) return std::nullopt;
    if (branch.steps.empty()) return std::nullopt;
    const Step* last = branch.steps.back().as<Step>();
    if (!last || !plain_last_step(*last)) return std::nullopt;
    ReadsWalk walk;
    for (const Predicate& p : last->predicates)
        if (!walk.predicate(p)) return std::nullopt;
    if (branch.projection) {
        const Projection& projection = *branch.projection;
        if (projection.kind != ProjectionKind::Property || !projection.key) return std::nullopt;
        walk.properties.push_back(*projection.key);
        walk.values = true;
    }
    for (std::size_t i = 0; i < query.stages.size(); ++i)
        if (!walk.stage(query.stages, i)) return std::nullopt;
    // Nodes handed out as the answer are read whole wherever they go.
    if (!walk.values) return std::nullopt;
    return StepReads{last, std::move(walk.properties)};
}

}  // namespace tolvo
