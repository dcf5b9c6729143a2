// Datastore's entity keys and typed property values as the tree keeps them:
// a key as its kind and the name or id path that names it, a value as a
// scalar, a key, an array or an embedded entity. Pure: a form that fits no
// rule gives no key, or Null.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/value/value.h"
#include "formats/json/value_tree.h"

namespace tolvo::datastore {

struct EntityKey {
    std::string kind;  // of the key's last path element
    // One element: its name or id; more: each "KIND:NAME", joined by "/".
    std::string name;
    friend bool operator==(const EntityKey&, const EntityKey&) = default;
};

struct EntityValue;
struct EntityProperty;
// In the order of the JSON object. A struct rather than a pair: a pair
// needs its parts complete where the vector is named.
using PropertyList = std::vector<EntityProperty>;
using EntityList = std::vector<EntityValue>;

struct EntityValue {
    // A scalar is Null, Bool, Int, Float or Text (strings and timestamps).
    std::variant<Value, EntityKey, EntityList, PropertyList> content;

    const Value* scalar() const { return std::get_if<Value>(&content); }
    const EntityKey* key() const { return std::get_if<EntityKey>(&content); }
    const EntityList* array() const { return std::get_if<EntityList>(&content); }
    const PropertyList* map() const { return std::get_if<PropertyList>(&content); }
};

struct EntityProperty {
    std::string name;
    EntityValue value;
};

std::optional<EntityKey> parse_entity_key(const json::JsonValue& key);
EntityValue decode_entity_value(const json::JsonValue& value);
// Every member of a properties object, in order; empty for anything else.
PropertyList decode_properties(const json::JsonValue& properties);
// The kind, "/" and the name: "Task/TaskList:5/Task:t1".
std::string key_text(const EntityKey& key);

}  // namespace tolvo::datastore
