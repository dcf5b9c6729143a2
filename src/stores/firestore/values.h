// Firestore's typed field values ({"stringValue": "x"}, {"mapValue":
// {"fields": {...}}}) as scalars, references, maps and arrays; the kind word
// a field node shows as its trait. Pure: a form that fits no rule is Null.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/value/value.h"
#include "formats/json/value_tree.h"

namespace tolvo::firestore {

struct FirestoreValue;
struct FirestoreField;
// In the order of the JSON text. A struct rather than a pair: a pair needs
// its parts complete where the vector is named.
using FirestoreFields = std::vector<FirestoreField>;
using FirestoreList = std::vector<FirestoreValue>;

struct FirestoreReference {
    std::string path;  // below the documents root: the part after "/documents/", else all
    std::string name;  // the whole reference as the service wrote it
};

struct FirestoreValue {
    // A scalar is Null, Bool, Int, Float or Text (strings and timestamps).
    std::variant<Value, FirestoreReference, FirestoreFields, FirestoreList> content;

    const Value* scalar() const { return std::get_if<Value>(&content); }
    const FirestoreReference* reference() const { return std::get_if<FirestoreReference>(&content); }
    const FirestoreFields* map() const { return std::get_if<FirestoreFields>(&content); }
    const FirestoreList* array() const { return std::get_if<FirestoreList>(&content); }
};

struct FirestoreField {
    std::string name;
    FirestoreValue value;
};

FirestoreValue decode_firestore_value(const json::JsonValue& value);

// Every member of a fields object, in order; empty for anything else.
FirestoreFields decode_firestore_fields(const json::JsonValue& fields);

// "boolean", "number", "string", "null", "reference", "map" or "array".
std::string_view firestore_kind_word(const FirestoreValue& value);

// The scalar's value, a reference's path as Text; none for maps and arrays.
std::optional<Value> firestore_scalar(const FirestoreValue& value);

}  // namespace tolvo::firestore
