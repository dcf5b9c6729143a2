#include "exec/operand/arithmetic.h"


#include <cmath>
#include <limits>

#include "core/time/duration.h"
#include "core/time/instant.h"
#include "core/value/number.h"
#include "core/value/quantity.h"

namespace tolvo {

namespace {

constexpr double kTwo63 = 9223372036854775808.0;

bool is_time(const Value& v) { return v.is_instant() || v.is_duration(); }

std::optional<Value> number_of(const Value& v) {
    switch (v.kind()) {
    case ValueKind::Int:
    case ValueKind::Float: return v;
    case ValueKind::Text: return parse_number_value(v.as_text(), false);
    default: return std::nullopt;
    }
}

double as_double(const Value& n) { return n.is_int() ? static_cast<double>(n.as_int()) : n.as_float(); }

// Seconds saturate at the 64-bit range; NaN gives 0.
int64_t saturating_seconds(double x) {
    if (std::isnan(x)) return 0;
    if (x >= kTwo63) return std::numeric_limits<int64_t>::max();
    if (x < -kTwo63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
}

Value duration_of_seconds(double x) {
    const double whole = std::floor(x);
    double nanos = (x - whole) * 1e9;
    if (std::isnan(nanos) || nanos < 0) nanos = 0;
    if (nanos > 4294967295.0) nanos = 4294967295.0;
    return Value::make_duration(Duration{saturating_seconds(whole), static_cast<uint32_t>(nanos)});
}

double seconds_of(const Duration& d) { return static_cast<double>(d.secs) + static_cast<double>(d.nanos) / 1e9; }

// secs and nanos added or subtracted, the nanoseconds carried; none on any overflow.
std::optional<std::pair<int64_t, uint32_t>> add_times(int64_t s1, uint32_t n1, int64_t s2, uint32_t n2, bool subtract) {
    int64_t secs = 0;
    if (subtract ? __builtin_sub_overflow(s1, s2, &secs) : __builtin_add_overflow(s1, s2, &secs)) return std::nullopt;
    int64_t nanos = subtract ? int64_t{n1} - int64_t{n2} : int64_t{n1} + int64_t{n2};
    if (nanos >= 1'000'000'000) {
        if (__builtin_add_overflow(secs, 1, &secs)) return std::nullopt;
        nanos -= 1'000'000'000;
    } else if (nanos < 0) {
        if (__builtin_sub_overflow(secs, 1, &secs)) return std::nullopt;
        nanos += 1'000'000'000;
    }
    return std::pair{secs, static_cast<uint32_t>(nanos)};
}

Value time_rule(ArithOp op, const Value& l, const Value& r) {
    const bool add = op == ArithOp::Add;
    const bool sub = op == ArithOp::Sub;
    if (l.is_instant() && r.is_duration()) {
        if (!add && !sub) return Value();
        const Instant& i = l.as_instant();
        auto t = add_times(i.secs, i.nanos, r.as_duration().secs, r.as_duration().nanos, sub);
        return t ? Value::make_instant(Instant{t->first, t->second, i.offset}) : Value();
    }
    if (l.is_instant() && r.is_instant()) {
        if (!sub) return Value();
        auto t = add_times(l.as_instant().secs, l.as_instant().nanos, r.as_instant().secs, r.as_instant().nanos, true);
        return t ? Value::make_duration(Duration{t->first, t->second}) : Value();
    }
    if (l.is_duration() && r.is_instant()) {
        if (!add) return Value();
        const Instant& i = r.as_instant();
        auto t = add_times(l.as_duration().secs, l.as_duration().nanos, i.secs, i.nanos, false);
        return t ? Value::make_instant(Instant{t->first, t->second, i.offset}) : Value();
    }
    if (l.is_duration() && r.is_duration()) {
        if (!add && !sub) return Value();
        auto t = add_times(l.as_duration().secs, l.as_duration().nanos, r.as_duration().secs, r.as_duration().nanos, sub);
        return t ? Value::make_duration(Duration{t->first, t->second}) : Value();
    }
    // A duration beside a number scales; a quantity is never a number here.
    if (l.is_duration() && !r.is_quantity()) {
        std::optional<Value> n = number_of(r);
        if (!n) return Value();
        const double x = as_double(*n);
        if (op == ArithOp::Mul) return duration_of_seconds(x * seconds_of(l.as_duration()));
        if (op == ArithOp::Div) return x == 0 ? Value() : duration_of_seconds(seconds_of(l.as_duration()) / x);
        return Value();
    }
    if (r.is_duration() && !l.is_quantity() && op == ArithOp::Mul) {
        std::optional<Value> n = number_of(l);
        if (!n) return Value();
        return duration_of_seconds(as_double(*n) * seconds_of(r.as_duration()));
    }
    return Value();
}

Value quantity_rule(ArithOp op, const Value& left, const Value& right, const UnitReader& unit_reader) {
    auto scaled = [](const Quantity& q, double factor) {
        Quantity out = q;
        out.magnitude *= factor;
        if (out.written) out.written->number *= factor;
        return Value::make_quantity(std::move(out));
    };
    switch (op) {
    case ArithOp::Mul: {
        const bool lq = left.is_quantity();
        const Value& other = lq ? right : left;
        if (other.is_quantity()) return Value();
        std::optional<Value> n = number_of(other);
        if (!n) return Value();
        return scaled(lq ? left.as_quantity() : right.as_quantity(), as_double(*n));
    }
    case ArithOp::Div: {
        if (!left.is_quantity() || right.is_quantity()) return Value();
        std::optional<Value> n = number_of(right);
        if (!n || as_double(*n) == 0) return Value();
        return scaled(left.as_quantity(), 1.0 / as_double(*n));
    }
    case ArithOp::Add:
    case ArithOp::Sub: {
        auto read = [&](const Value& v) -> std::optional<std::pair<double, std::string>> {
            if (const Quantity* q = v.if_quantity()) return std::pair{q->magnitude, q->unit};
            if (const std::string* t = v.if_text())
                if (std::optional<QuantityReading> r = parse_quantity(*t, unit_reader))
                    return std::pair{r->magnitude, std::move(r->unit)};
            return std::nullopt;
        };
        auto a = read(left);
        auto b = read(right);
        if (!a || !b || a->second != b->second) return Value();
        Quantity q;
        q.unit = std::move(a->second);
        q.magnitude = op == ArithOp::Add ? a->first + b->first : a->first - b->first;
        return Value::make_quantity(std::move(q));
    }
    default: return Value();
    }
}

Value int_rule(ArithOp op, int64_t a, int64_t b) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    int64_t out = 0;
    switch (op) {
    case ArithOp::Add:
        if (__builtin_add_overflow(a, b, &out)) return Value::make_float(static_cast<double>(a) + static_cast<double>(b));
        return Value::make_int(out);
    case ArithOp::Sub:
        if (__builtin_sub_overflow(a, b, &out)) return Value::make_float(static_cast<double>(a) - static_cast<double>(b));
        return Value::make_int(out);
    case ArithOp::Mul:
        if (__builtin_mul_overflow(a, b, &out)) return Value::make_float(static_cast<double>(a) * static_cast<double>(b));
        return Value::make_int(out);
    case ArithOp::Div: return Value::make_float(static_cast<double>(a) / static_cast<double>(b));
    case ArithOp::IDiv:
        if (b == 0) return Value::make_float(nan);
        if (a == kMin && b == -1) return Value::make_float(kTwo63);
        return Value::make_int(a / b);
    case ArithOp::Mod:
        if (b == 0) return Value::make_float(nan);
        if (a == kMin && b == -1) return Value::make_int(0);
        return Value::make_int(a % b);
    case ArithOp::MatMul: return Value();
    }
    return Value();
}

Value float_rule(ArithOp op, double a, double b) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    switch (op) {
    case ArithOp::Add: return Value::make_float(a + b);
    case ArithOp::Sub: return Value::make_float(a - b);
    case ArithOp::Mul: return Value::make_float(a * b);
    case ArithOp::Div: return Value::make_float(a / b);
    case ArithOp::IDiv: {
        if (b == 0) return Value::make_float(nan);
        const double q = std::trunc(a / b);
        if (std::isnan(q) || std::fabs(q) > kTwo63) return Value::make_float(q);
        return Value::make_int(saturating_seconds(q));
    }
    case ArithOp::Mod:
        if (b == 0) return Value::make_float(nan);
        return Value::make_float(std::fmod(a, b));
    case ArithOp::MatMul: return Value();
    }
    return Value();
}

}  // namespace

std::optional<Value> value_as_time(const Value& value, const UnitReader& unit_reader) {
    if (is_time(value)) return value;
    const std::string* text = value.if_text();
    if (!text) return std::nullopt;
    if (std::optional<Instant> i = parse_iso_instant(*text)) return Value::make_instant(*i);
    if (std::optional<Duration> d = parse_period(*text)) return Value::make_duration(*d);
    if (std::optional<Duration> d = parse_duration_quantity(*text, unit_reader)) return Value::make_duration(*d);
    return std::nullopt;
}

std::optional<Value> time_arith(ArithOp op, const Value& left, const Value& right, const UnitReader& unit_reader) {
    const bool lt = is_time(left);
    const bool rt = is_time(right);
    if (!lt && !rt) return std::nullopt;
    std::optional<Value> converted;
    const Value* l = &left;
    const Value* r = &right;
    const bool convert = op == ArithOp::Div ? (rt && !lt) : (op != ArithOp::Mul && lt != rt);
    if (convert) {
        converted = value_as_time(lt ? right : left, unit_reader);
        if (converted) (lt ? r : l) = &*converted;
    }
    return time_rule(op, *l, *r);
}

Value arith_values(ArithOp op, const Value& left, const Value& right, const UnitReader& unit_reader) {
    if (std::optional<Value> t = time_arith(op, left, right, unit_reader)) return std::move(*t);
    if (left.is_quantity() || right.is_quantity()) return quantity_rule(op, left, right, unit_reader);
    std::optional<Value> a = number_of(left);
    std::optional<Value> b = number_of(right);
    if (!a || !b) return Value();
    if (a->is_int() && b->is_int()) return int_rule(op, a->as_int(), b->as_int());
    return float_rule(op, as_double(*a), as_double(*b));
}

const TableBody* table_as_matrix(const Value& value) {
  const TableBody* table = value.if_table();
  if (!table || table->header || table->rows.empty() || table->rows.front().empty()) return nullptr;
  const std::size_t width = table->rows.front().size();
  for (const ValueList& row : table->rows) {
    // A ragged table has no column count to multiply by.
    if (row.size() != width) return nullptr;
    for (const Value& cell : row)
      if (!cell.is_int() && !cell.is_float()) return nullptr;
  }
  return table;
}

std::string record_field_names(const Record& record) {
    std::string out;
    for (const RecordEntry& entry : record) {
        if (&entry != &record.front()) out += ", ";
        out += entry.name;
    }
    return out;
}

bool record_names_match(const Record& first, const Record& second) {
    for (const RecordEntry& entry : first) {
        bool found = false;
        for (const RecordEntry& other : second) {
            if (other.name == entry.name) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

}  // namespace tolvo
