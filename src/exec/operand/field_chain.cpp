#include "exec/operand/field_chain.h"

#include <algorithm>

namespace tolvo {

Value value_field(const Value& value, std::string_view name) {
    if (const ValueList* items = value.if_list()) {
        ValueList out;
        out.reserve(items->size());
        for (const Value& item : *items) out.push_back(value_field(item, name));
        return make_list_value(std::move(out));
    }
    if (const Record* record = value.if_record()) {
        for (const RecordEntry& entry : *record)
            if (entry.name == name) return entry.value;
        return Value();
    }
    if (const TableBody* table = value.if_table()) {
        std::optional<Value> column = field_by_name(*table, name);
        return column ? std::move(*column) : Value();
    }
    return Value();
}

std::optional<std::vector<std::string>> field_chain_names(const Expr& expr) {
    std::vector<std::string> names;
    const Expr* at = &expr;
    while (const FieldExpr* field = at->as<FieldExpr>()) {
        names.push_back(field->name);
        at = field->base.get();
        if (!at) return std::nullopt;
    }
    if (!at->is<TopicExpr>()) return std::nullopt;
    std::reverse(names.begin(), names.end());
    return names;
}

std::optional<std::vector<std::string>> field_chain_names_nonempty(const Expr& expr) {
    std::optional<std::vector<std::string>> names = field_chain_names(expr);
    if (names && names->empty()) return std::nullopt;
    return names;
}

Value follow_field_chain(Value value, const std::vector<std::string>& names) {
    for (const std::string& name : names) value = value_field(value, name);
    return value;
}

}  // namespace tolvo
