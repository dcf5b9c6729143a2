#include "exec/commands/pairwise.h"

#include <optional>
#include <utility>
#include <vector>

#include "core/syntax/catalogue.h"
#include "core/value/read.h"
#include "exec/run/common_registers.h"
#include "exec/commands/context_command.h"
#include "exec/builtins/pairwise_measures.h"

namespace tolvo {

namespace {

class PairReader {
public:
    PairReader(const Expr& first, const Expr& second, const StageContext& context)
        : first_(first), second_(second), context_(context) {}

    std::optional<NumberPair> numbers(const Capsa& capsa, std::size_t index) const {
        const OperandScope scope = stage_scope(capsa, index + 1, context_);
        const std::optional<double> x = value_as_f64(evaluate(first_, capsa, scope));
        if (!x) return std::nullopt;
        const std::optional<double> y = value_as_f64(evaluate(second_, capsa, scope));
        if (!y) return std::nullopt;
        return NumberPair{*x, *y};
    }

    std::optional<LabelPair> labels(const Capsa& capsa, std::size_t index) const {
        const OperandScope scope = stage_scope(capsa, index + 1, context_);
        Value a = evaluate(first_, capsa, scope);
        if (a.is_null()) return std::nullopt;
        Value b = evaluate(second_, capsa, scope);
        if (b.is_null()) return std::nullopt;
        return LabelPair{std::move(a), std::move(b)};
    }

private:
    Value evaluate(const Expr& expr, const Capsa& capsa, const OperandScope& scope) const {
        return eval_operand_first(context_.adapter, capsa.node, expr, context_.query_state, {}, scope);
    }

    const Expr& first_;
    const Expr& second_;
    const StageContext& context_;
};

}  // namespace

Value pairwise_value(const Command& call, std::span<const Capsa> capsae, const StageContext& context) {
    const std::vector<const Expr*> exprs = expression_arguments(call);
    const bool labelled = builtin_is_labelled_pairwise(call.name);
    if (labelled) {
        std::vector<LabelPair> pairs;
        if (exprs.size() == 2) {
            const PairReader reader(*exprs[0], *exprs[1], context);
            for (std::size_t i = 0; i < capsae.size(); ++i)
                if (std::optional<LabelPair> pair = reader.labels(capsae[i], i)) pairs.push_back(std::move(*pair));
        }
        return eval_agreement_measure(call.name, pairs);
    }
    std::vector<NumberPair> pairs;
    if (exprs.size() == 2) {
        const PairReader reader(*exprs[0], *exprs[1], context);
        for (std::size_t i = 0; i < capsae.size(); ++i)
            if (std::optional<NumberPair> pair = reader.numbers(capsae[i], i)) pairs.push_back(*pair);
    }
    return eval_pairwise_measure(call.name, pairs);
}

CapsaList pair_statistics(const Command& call, CapsaList capsae, const StageContext& context) {
    Value value = pairwise_value(call, capsae, context);
    Capsa out = new_capsa(capsae.empty() ? context.adapter.root() : capsae.front().node, std::move(value));
    out.provenance = provenance_from_entries(united_provenance(capsae));
    capsae.clear();
    CapsaList result;
    result.push_back(std::move(out));
    return result;
}

CapsaList pairwise_closing(const Command& call, CapsaList capsae, const StageContext& context) {
    for (Capsa& capsa : capsae) {
        const CapsaMembers members = std::exchange(capsa.members, {});
        capsa.topic = members.empty() ? Value() : pairwise_value(call, members, context);
        capsa.provenance = provenance_detached_copy(capsa.provenance);
    }
    return capsae;
}

}  // namespace tolvo
