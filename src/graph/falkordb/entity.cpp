#include "graph/falkordb/entity.h"

namespace tolvo::falkordb {

using resp::RespValue;

Value falkor_reply_value(const RespValue& cell) {
    switch (cell.kind) {
        case RespValue::Kind::Nil: return Value();
        case RespValue::Kind::Integer: return Value::make_int(cell.integer);
        case RespValue::Kind::Array: {
            ValueList items;
            items.reserve(cell.items.size());
            for (const RespValue& item : cell.items) items.push_back(falkor_reply_value(item));
            return make_list_value(std::move(items));
        }
        case RespValue::Kind::Bulk:
        case RespValue::Kind::Status: return Value::make_text(*resp::reply_lossy_text(cell));
        case RespValue::Kind::Error: break;  // an error anywhere fails the whole exchange before this
    }
    return Value();
}

std::optional<std::string> falkor_reply_text(const RespValue& cell) {
    if (cell.kind == RespValue::Kind::Integer) return std::to_string(cell.integer);
    return resp::reply_lossy_text(cell);
}

std::optional<GraphEntity> falkor_entity(const RespValue& cell) {
    if (cell.kind != RespValue::Kind::Array) return std::nullopt;
    GraphEntity entity;
    std::optional<std::int64_t> id;
    for (const RespValue& pair : cell.items) {
        if (pair.kind != RespValue::Kind::Array) continue;
        if (pair.items.empty()) return std::nullopt;
        const std::optional<std::string> key = falkor_reply_text(pair.items[0]);
        if (!key) return std::nullopt;
        if (pair.items.size() < 2) continue;
        const RespValue& value = pair.items[1];
        if (*key == "id") {
            if (value.kind == RespValue::Kind::Integer) id = value.integer;
        } else if (*key == "type") {
            entity.type = falkor_reply_text(value);
        } else if (*key == "labels" && value.kind == RespValue::Kind::Array) {
            entity.labels.clear();
            for (const RespValue& label : value.items)
                if (std::optional<std::string> text = falkor_reply_text(label)) entity.labels.push_back(std::move(*text));
        } else if (*key == "properties" && value.kind == RespValue::Kind::Array) {
            for (const RespValue& property : value.items) {
                if (property.kind != RespValue::Kind::Array || property.items.size() < 2) continue;
                std::optional<std::string> name = falkor_reply_text(property.items[0]);
                if (name) entity.properties.emplace_back(std::move(*name), falkor_reply_value(property.items[1]));
            }
        }
    }
    if (!id || *id < 0) return std::nullopt;
    entity.id = *id;
    return entity;
}

}  // namespace tolvo::falkordb
