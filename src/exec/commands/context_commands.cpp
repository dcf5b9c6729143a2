// Every command here computes what each capsa gets from the context as it came in, for all
// capsae, before any capsa changes; the capsae are then rewritten in place, in their list.

#include "exec/commands/context_commands.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/value/read.h"
#include "exec/commands/context_command.h"
#include "exec/commands/ordering.h"
#include "exec/builtins/pairwise_measures.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    return b < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_sub_overflow(a, b, &out)) return out;
    return b > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// The key of shift and window: an expression in second place.
const Expr* second_argument_key(const Command& call) {
    if (call.args.size() < 2) return nullptr;
    const ArgExpr* e = call.args[1].as<ArgExpr>();
    return e ? &e->expr : nullptr;
}

const Expr* first_expression(const Command& call) {
    const std::vector<const Expr*> exprs = expression_arguments(call);
    return exprs.empty() ? nullptr : exprs.front();
}

// What a shifted capsa takes from its source.
struct ShiftSource {
    Value value;
    Provenance provenance;
};

void shift_capsa(CapsaList& capsae, std::vector<ShiftSource> sources) {
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        capsae[i].provenance = std::move(sources[i].provenance);
        give_context_topic(capsae[i], std::move(sources[i].value));
    }
}

// Offsets around a capsa's position in its partition; an absent end runs to the partition's edge.
struct WindowBounds {
    std::optional<std::int64_t> start;
    std::optional<std::int64_t> end;
};

WindowBounds window_bounds(const Command& call) {
    const CommandArg& first = call.args.front();
    if (const ArgRange* range = first.as<ArgRange>()) {
        WindowBounds bounds;
        if (range->has_start) bounds.start = range->start;
        if (range->has_end) bounds.end = range->end;
        return bounds;
    }
    // A count N is the capsa and the N - 1 before it; the parser admits only N >= 1.
    const std::int64_t count = first.as<ArgLiteral>()->value.as_int();
    return WindowBounds{1 - count, 0};
}

// The places of a capsa's partition its window covers, as a half-open range.
std::pair<std::size_t, std::size_t> window_places(std::size_t partition_size, std::size_t position,
                                                  const WindowBounds& bounds) {
    const std::int64_t k = static_cast<std::int64_t>(position);
    const std::int64_t last = static_cast<std::int64_t>(partition_size) - 1;
    const std::int64_t low = bounds.start ? std::max<std::int64_t>(0, saturating_add(k, *bounds.start)) : 0;
    const std::int64_t high = bounds.end ? std::min(last, saturating_add(k, *bounds.end)) : last;
    if (high < low) return {0, 0};
    return {static_cast<std::size_t>(low), static_cast<std::size_t>(high) + 1};
}

// Every partition's capsae in partition order, as the one list all its windows show runs of.
std::vector<std::shared_ptr<CapsaList>> partition_lists(const CapsaList& capsae, const ContextPartitions& parts) {
    std::vector<std::shared_ptr<CapsaList>> lists;
    lists.reserve(parts.partitions.size());
    for (const std::vector<std::size_t>& partition : parts.partitions) {
        auto list = std::make_shared<CapsaList>();
        list->reserve(partition.size());
        for (std::size_t index : partition) list->push_back(clone_capsa(capsae[index]));
        lists.push_back(std::move(list));
    }
    return lists;
}

std::vector<std::optional<double>> zscore_input(const CapsaList& capsae, const Adapter& adapter) {
    std::vector<std::optional<double>> numbers;
    numbers.reserve(capsae.size());
    for (const Capsa& capsa : capsae) numbers.push_back(value_as_f64(capsa_value(adapter, capsa)));
    return numbers;
}

void zscore_capsa(CapsaList& capsae, ValueList scores) {
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        capsae[i].provenance = capsa_provenance(capsae[i]);
        give_context_topic(capsae[i], std::move(scores[i]));
    }
}

}  // namespace

CapsaList shift_context(const Command& call, CapsaList capsae, const StageContext& context) {
    const std::int64_t distance = call.args.front().as<ArgLiteral>()->value.as_int();
    const ContextPartitions parts = partition_context(capsae, second_argument_key(call), context);
    std::vector<ShiftSource> sources;
    sources.reserve(capsae.size());
    for (const ContextPlacement& place : parts.placement) {
        const std::vector<std::size_t>& partition = parts.partitions[place.partition];
        const std::int64_t from = saturating_sub(static_cast<std::int64_t>(place.position), distance);
        if (from < 0 || from >= static_cast<std::int64_t>(partition.size())) {
            sources.push_back(ShiftSource{Value::null(), Provenance{}});
            continue;
        }
        const Capsa& source = capsae[partition[static_cast<std::size_t>(from)]];
        sources.push_back(ShiftSource{capsa_value(context.adapter, source), capsa_provenance(source)});
    }
    shift_capsa(capsae, std::move(sources));
    return capsae;
}

CapsaList window_context(const Command& call, CapsaList capsae, const StageContext& context) {
    const WindowBounds bounds = window_bounds(call);
    const ContextPartitions parts = partition_context(capsae, second_argument_key(call), context);
    const std::vector<std::shared_ptr<CapsaList>> lists = partition_lists(capsae, parts);
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        if (run_interrupted()) return {};
        const ContextPlacement& place = parts.placement[i];
        const std::shared_ptr<CapsaList>& list = lists[place.partition];
        const auto [begin, end] = window_places(list->size(), place.position, bounds);
        capsae[i].members = CapsaMembers(list, begin, end);
        stand_for_members(capsae[i], context.adapter);
    }
    return capsae;
}

CapsaList zscore_context(const Command& call, CapsaList capsae, const StageContext& context) {
    const bool sample = has_sample_option(call);
    const ContextPartitions parts = partition_context(capsae, first_expression(call), context);
    const std::vector<std::optional<double>> numbers = zscore_input(capsae, context.adapter);
    ValueList scores(capsae.size());
    for (const std::vector<std::size_t>& partition : parts.partitions) {
        std::vector<std::optional<double>> members;
        members.reserve(partition.size());
        for (std::size_t index : partition) members.push_back(numbers[index]);
        ValueList standardized = zscores(members, sample);
        for (std::size_t j = 0; j < partition.size(); ++j) scores[partition[j]] = std::move(standardized[j]);
    }
    zscore_capsa(capsae, std::move(scores));
    return capsae;
}

}  // namespace tolvo
