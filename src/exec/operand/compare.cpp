#include "exec/operand/compare.h"

#include <cmath>
#include <memory>
#include <string>
#include <unordered_set>

#include <unicode/uchar.h>

#include "core/encoding/decoders.h"
#include "core/text/name_pattern.h"
#include "core/time/duration.h"
#include "core/time/instant.h"
#include "core/time/period.h"
#include "core/value/number.h"
#include "core/value/quantity.h"
#include "core/value/read.h"
#include "core/value/text.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

template <class T>
ValueOrder order_of(const T& a, const T& b) {
    if (a < b) return ValueOrder::Less;
    if (b < a) return ValueOrder::Greater;
    return ValueOrder::Equal;
}

Judgement of_order(std::optional<ValueOrder> order) {
    return {order == ValueOrder::Equal, order};
}

// Two doubles; NaN is equal to nothing and has no order.
Judgement of_doubles(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return {};
    return of_order(order_of(a, b));
}

Judgement judge_seconds(std::optional<std::pair<int64_t, uint32_t>> a,
                        std::optional<std::pair<int64_t, uint32_t>> b) {
    if (!a || !b) return {};
    return of_order(order_of(*a, *b));
}

Judgement judge_library(const Value& left, const Value& right) {
    if (left.is_library() && right.is_library()) {
        if (left.library_handle() == right.library_handle()) return {true, ValueOrder::Equal};
        return {};
    }
    const Value& library = left.is_library() ? left : right;
    record_run_error("a comparison: " + library.as_library().describe() +
                     " is a library value; '| @' exports its rows, '| %' its columns");
    return {};
}

// The first rule whose kinds are present decides; a side it cannot read leaves the pair
// unequal and unordered.
Judgement judge(const Value& left, const Value& right, const UnitReader& unit_reader) {
    // Two integers, the commonest pair, go straight to the plain rule.
    if (left.is_int() && right.is_int()) return judge_plain(left, right);
    auto either = [&](ValueKind kind) { return left.kind() == kind || right.kind() == kind; };
    if (either(ValueKind::Library)) return judge_library(left, right);
    if (either(ValueKind::Period)) {
        std::optional<Period> a = value_as_instant(left);
        std::optional<Period> b = value_as_instant(right);
        if (!a || !b) return {};
        const std::strong_ordering c = cmp_grained_instants(*a, *b);
        return of_order(c < 0 ? ValueOrder::Less : c > 0 ? ValueOrder::Greater : ValueOrder::Equal);
    }
    if (either(ValueKind::Instant)) return judge_seconds(value_as_timestamp(left), value_as_timestamp(right));
    if (either(ValueKind::Duration)) {
        std::optional<Duration> a = duration_reading(left, unit_reader);
        std::optional<Duration> b = duration_reading(right, unit_reader);
        if (!a || !b) return {};
        return of_order(order_of(std::pair{a->secs, a->nanos}, std::pair{b->secs, b->nanos}));
    }
    if (either(ValueKind::Quantity)) {
        std::optional<std::pair<double, double>> m = quantity_pair(left, right, unit_reader);
        if (!m) return {};
        return of_doubles(m->first, m->second);
    }
    return judge_plain(left, right);
}

bool holds_for_order(CompareOp op, std::optional<ValueOrder> order) {
    if (!order) return false;
    switch (op) {
    case CompareOp::Lt: return *order == ValueOrder::Less;
    case CompareOp::Le: return *order != ValueOrder::Greater;
    case CompareOp::Gt: return *order == ValueOrder::Greater;
    case CompareOp::Ge: return *order != ValueOrder::Less;
    default: return false;
    }
}

bool compare_scalars(const Value& left, CompareOp op, const Value& right, const UnitReader& unit_reader) {
    switch (op) {
    case CompareOp::Eq: return eval_comparison(left, right, unit_reader);
    case CompareOp::Ne: return !eval_comparison(left, right, unit_reader);
    case CompareOp::Lt:
    case CompareOp::Le:
    case CompareOp::Gt:
    case CompareOp::Ge: return holds_for_order(op, order_values(left, right, unit_reader));
    case CompareOp::Match: return value_matches_pattern(left, right, true);
    case CompareOp::NotMatch: return value_matches_pattern(left, right, false);
    case CompareOp::Contains:
        if (left.is_null() || right.is_null()) return false;
        return value_display(left).find(value_display(right)) != std::string::npos;
    }
    return false;
}

bool lists_equal(const ValueList& a, const ValueList& b, const UnitReader& unit_reader) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!eval_comparison(a[i], b[i], unit_reader)) return false;
    return true;
}

bool none_equal(const ValueList& items, const Value& other, const UnitReader& unit_reader) {
    for (const Value& item : items)
        if (eval_comparison(item, other, unit_reader)) return false;
    return true;
}

// The per-thread set of the texts of the last list of texts asked about, kept by identity of
// the list's shared payload without keeping it alive.
struct TextSetCache {
    std::weak_ptr<const ValueList> list;
    std::unordered_set<std::string> texts;
};

TextSetCache& text_set_cache() {
    thread_local TextSetCache cache;
    return cache;
}

// Lists from this many elements on are looked up in the text set.
constexpr std::size_t kTextSetFrom = 64;

bool is_word_character(std::int32_t cp) {
    if (cp == '-' || cp == '_') return true;
    if (cp < 0) return false;
    const UChar32 c = static_cast<UChar32>(cp);
    return u_isUAlphabetic(c) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

}  // namespace

std::string describe_value(const Value& value) {
    switch (value.kind()) {
    case ValueKind::Null: return "null";
    case ValueKind::Bool: return "a boolean";
    case ValueKind::Int:
    case ValueKind::Float: return "a number";
    case ValueKind::Text: return "text";
    case ValueKind::List: return "a list";
    case ValueKind::Record: return "a record";
    case ValueKind::Table: {
        const TableBody& table = value.as_table();
        return std::string(table.header ? "a frame " : "an array ") + std::to_string(table.rows.size()) +
               "\xC3\x97" + std::to_string(table.column_count());
    }
    case ValueKind::Instant: return "an instant";
    case ValueKind::Duration: return "a duration";
    case ValueKind::Period: return "a period";
    case ValueKind::Quantity: return "a quantity";
    case ValueKind::Library: return value.as_library().describe();
    }
    return "null";
}

bool eval_comparison(const Value& left, const Value& right, const UnitReader& unit_reader) {
    return judge(left, right, unit_reader).equal;
}

std::optional<ValueOrder> order_values(const Value& left, const Value& right, const UnitReader& unit_reader) {
    return judge(left, right, unit_reader).order;
}

std::optional<bool> text_list_contains(const Value& list, std::string_view text) {
    const SharedList& handle = list.list_handle();
    if (!handle) return std::nullopt;
    TextSetCache& cache = text_set_cache();
    if (cache.list.lock() != handle) {
        std::unordered_set<std::string> texts;
        texts.reserve(handle->size());
        for (const Value& item : *handle) {
            const std::string* t = item.if_text();
            if (!t) return std::nullopt;
            texts.insert(*t);
        }
        cache.list = handle;
        cache.texts = std::move(texts);
    }
    return cache.texts.contains(std::string(text));
}

bool compare_collections(const Value& left, CompareOp op, const Value& right, const UnitReader& unit_reader) {
    if (const ValueList* items = left.if_list()) {
        if (const ValueList* others = right.if_list(); others && (op == CompareOp::Eq || op == CompareOp::Ne))
            return lists_equal(*items, *others, unit_reader) == (op == CompareOp::Eq);
        if (op == CompareOp::Ne) return none_equal(*items, right, unit_reader);
        for (const Value& item : *items)
            if (compare_collections(item, op, right, unit_reader)) return true;
        return false;
    }
    if (const ValueList* others = right.if_list()) {
        // The set answers by exact bytes, which is the element rule only when the text does not
        // read as a number: numeric texts compare as numbers and take the element loop.
        if ((op == CompareOp::Eq || op == CompareOp::Ne) && left.is_text() && others->size() >= kTextSetFrom &&
            !parse_number_value(left.as_text(), false)) {
            if (std::optional<bool> found = text_list_contains(right, left.as_text()))
                return *found == (op == CompareOp::Eq);
        }
        if (op == CompareOp::Ne) return none_equal(*others, left, unit_reader);
        for (const Value& other : *others)
            if (compare_collections(left, op, other, unit_reader)) return true;
        return false;
    }
    return compare_scalars(left, op, right, unit_reader);
}

bool pattern_matches(std::span<const PatternSegment> segments, std::string_view text) {
    return glob_matches(segments, text);
}

bool value_text_matches(std::span<const PatternSegment> segments, const Value& value) {
    if (value.is_null()) return false;
    return pattern_matches(segments, value_display(value));
}

Value coerce_for_comparison(const Expr& operand, Value value, const UnitReader& unit_reader) {
    if (!operand.is<LiteralExpr>() || !value.is_text()) return value;
    const std::string& text = value.as_text();
    if (std::optional<Instant> instant = parse_iso_instant(text)) return Value::make_instant(*instant);
    if (std::optional<Duration> d = parse_period(text)) return Value::make_duration(*d);
    if (std::optional<Duration> d = parse_duration_quantity(text, unit_reader)) return Value::make_duration(*d);
    if (std::optional<QuantityReading> q = parse_quantity(text, unit_reader))
        return Value::make_quantity(quantity_from_reading(std::move(*q)));
    return value;
}

bool is_literal_text(std::string_view text) {
    if (text.find_first_of("$%&@") != std::string_view::npos) return false;
    if (text.find("((") != std::string_view::npos) return false;
    for (std::size_t open = text.find('('); open != std::string_view::npos; open = text.find('(', open + 1)) {
        std::size_t i = open + 1;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i > open + 1 && i < text.size() && text[i] == ')') return false;
    }
    std::int32_t before = -1;
    bool at_start = true;
    for (std::size_t i = 0; i < text.size();) {
        const std::int32_t cp = encoding_detail::next_code_point(text, i);
        if (cp == '_') {
            const bool word_before = !at_start && is_word_character(before);
            std::size_t j = i;
            const bool word_after = j < text.size() && is_word_character(encoding_detail::next_code_point(text, j));
            if (!word_before && !word_after) return false;
        }
        before = cp;
        at_start = false;
    }
    return true;
}

}  // namespace tolvo
