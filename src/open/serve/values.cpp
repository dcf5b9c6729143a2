#include "open/serve/values.h"

#include <limits>

#include "core/time/duration.h"
#include "core/time/instant.h"
#include "core/value/quantity.h"

namespace tolvo {

namespace {

constexpr std::uint64_t kIntMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// An integer of either integer kind within the signed 64-bit range.
std::optional<std::int64_t> signed_integer(const ServeReply* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > kIntMax) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return std::nullopt;
}

double number_or_zero(const ServeReply* value) {
    return value != nullptr && value->is_number() ? value->get<double>() : 0.0;
}

const ServeReply* values_member(const ServeReply& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto at = object.find(name);
    return at == object.end() ? nullptr : &*at;
}

// Seconds and nanoseconds of an instant or a duration. A nanosecond count
// that is no part of a second takes the fallback 0, so that no value holds
// an impossible time.
std::pair<std::int64_t, std::uint32_t> seconds_and_nanos(const ServeReply& v) {
    const std::int64_t secs = signed_integer(values_member(v, "secs")).value_or(0);
    std::uint32_t nanos = 0;
    if (const ServeReply* n = values_member(v, "nanos"); n != nullptr && n->is_number_unsigned()) {
        const auto count = n->get<std::uint64_t>();
        if (count < 1'000'000'000u) nanos = static_cast<std::uint32_t>(count);
    }
    return {secs, nanos};
}

Value typed_form(const std::string& type, const ServeReply& v, int depth);

Value decode(const ServeReply& value, int depth) {
    if (depth > kMaxReplyDepth) return Value::null();
    switch (value.type()) {
        case ServeReply::value_t::boolean: return Value::make_bool(value.get<bool>());
        case ServeReply::value_t::number_unsigned: {
            const auto n = value.get<std::uint64_t>();
            if (n > kIntMax) return Value::make_float(static_cast<double>(n));
            return Value::make_int(static_cast<std::int64_t>(n));
        }
        case ServeReply::value_t::number_integer: return Value::make_int(value.get<std::int64_t>());
        case ServeReply::value_t::number_float: return Value::make_float(value.get<double>());
        case ServeReply::value_t::string: return Value::make_text(value.get<std::string>());
        case ServeReply::value_t::array: {
            ValueList items;
            items.reserve(value.size());
            for (const ServeReply& item : value) items.push_back(decode(item, depth + 1));
            return Value::make_list(std::move(items));
        }
        case ServeReply::value_t::object: {
            const ServeReply* t = values_member(value, "t");
            if (t == nullptr || !t->is_string()) return Value::null();
            const ServeReply* v = values_member(value, "v");
            if (v == nullptr) return Value::null();
            return typed_form(t->get_ref<const std::string&>(), *v, depth);
        }
        default: return Value::null();
    }
}

Value typed_form(const std::string& type, const ServeReply& v, int depth) {
    if (type == "int") return Value::make_int(signed_integer(&v).value_or(0));
    if (type == "str") return Value::make_text(v.is_string() ? v.get<std::string>() : std::string());
    if (type == "bool") return Value::make_bool(v.is_boolean() && v.get<bool>());
    if (type == "float") return Value::make_float(number_or_zero(&v));
    if (type == "list") {
        ValueList items;
        if (v.is_array())
            for (const ServeReply& item : v) items.push_back(decode(item, depth + 1));
        return Value::make_list(std::move(items));
    }
    if (type == "instant") {
        const auto [secs, nanos] = seconds_and_nanos(v);
        Instant instant{secs, nanos, std::nullopt};
        // An offset is a UTC offset only within a day either way.
        if (std::optional<std::int64_t> offset = signed_integer(values_member(v, "offset_min")); offset && *offset > -1440 &&
                                                                                         *offset < 1440)
            instant.offset = static_cast<std::int16_t>(*offset);
        return Value::make_instant(instant);
    }
    if (type == "duration") {
        const auto [secs, nanos] = seconds_and_nanos(v);
        return Value::make_duration(Duration{secs, nanos});
    }
    if (type == "quantity") {
        Quantity quantity;
        quantity.magnitude = number_or_zero(values_member(v, "value"));
        if (const ServeReply* base = values_member(v, "base"); base != nullptr && base->is_string())
            quantity.unit = base->get<std::string>();
        if (const ServeReply* written = values_member(v, "written"); written != nullptr && written->is_object()) {
            const ServeReply* number = values_member(*written, "value");
            const ServeReply* unit = values_member(*written, "unit");
            if (number != nullptr && number->is_number() && unit != nullptr && unit->is_string())
                quantity.written = QuantityWritten{number->get<double>(), unit->get<std::string>()};
        }
        return Value::make_quantity(std::move(quantity));
    }
    return Value::null();
}

}  // namespace

Value decode_served_value(const ServeReply& value) { return decode(value, 0); }

}  // namespace tolvo
