#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "formats/json/reply.h"
#include "stores/datastore/values.h"
#include "stores/firestore/values.h"

namespace tolvo {
namespace {

json::JsonValue parsed(const std::string& text) {
    std::expected<json::JsonValue, std::string> value = json::read_reply(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value ? *value : json::JsonValue();
}

// The display of a decoded scalar: its kind and value, "map"/"array"/"ref:PATH"/"key:TEXT" otherwise.
std::string show(const Value& value) {
    if (value.is_null()) return "null";
    if (value.is_bool()) return value.as_bool() ? "true" : "false";
    if (value.is_int()) return "int " + std::to_string(value.as_int());
    if (value.is_float()) {
        const double f = value.as_float();
        if (std::isnan(f)) return "float nan";
        if (std::isinf(f)) return f > 0 ? "float inf" : "float -inf";
        return "float " + std::to_string(f);
    }
    if (value.is_text()) return "text " + std::string(value.as_text());
    return "other";
}

std::string show(const firestore::FirestoreValue& value) {
    if (const Value* scalar = value.scalar()) return show(*scalar);
    if (const firestore::FirestoreReference* reference = value.reference()) return "ref " + reference->path;
    std::string out = value.map() != nullptr ? "map[" : "array[";
    if (const firestore::FirestoreFields* map = value.map())
        for (const firestore::FirestoreField& field : *map) out += field.name + "=" + show(field.value) + ";";
    if (const firestore::FirestoreList* array = value.array())
        for (const firestore::FirestoreValue& item : *array) out += show(item) + ";";
    return out + "]";
}

std::string show(const datastore::EntityValue& value) {
    if (const Value* scalar = value.scalar()) return show(*scalar);
    if (const datastore::EntityKey* key = value.key()) return "key " + datastore::key_text(*key);
    std::string out = value.map() != nullptr ? "map[" : "array[";
    if (const datastore::PropertyList* map = value.map())
        for (const datastore::EntityProperty& member : *map) out += member.name + "=" + show(member.value) + ";";
    if (const datastore::EntityList* array = value.array())
        for (const datastore::EntityValue& item : *array) out += show(item) + ";";
    return out + "]";
}

struct DecodeCase {
    const char* json;
    const char* firestore;  // what Firestore's decoder gives
    const char* datastore;  // what Datastore's decoder gives
};

class TypedValues : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TypedValues, Decode) {
    const json::JsonValue value = parsed(GetParam().json);
    EXPECT_EQ(show(firestore::decode_firestore_value(value)), GetParam().firestore) << GetParam().json;
    EXPECT_EQ(show(datastore::decode_entity_value(value)), GetParam().datastore) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedValues,
    ::testing::Values(
        DecodeCase{R"({"integerValue": "-42"})", "int -42", "int -42"},
        DecodeCase{R"({"integerValue": "+7"})", "int 7", "int 7"},
        DecodeCase{R"({"integerValue": "9223372036854775807"})", "int 9223372036854775807",
                   "int 9223372036854775807"},
        DecodeCase{R"({"integerValue": "-9223372036854775808"})", "int -9223372036854775808",
                   "int -9223372036854775808"},
        DecodeCase{R"({"integerValue": "9223372036854775808"})", "null", "null"},
        DecodeCase{R"({"integerValue": "1e3"})", "null", "null"},
        DecodeCase{R"({"integerValue": "+"})", "null", "null"},
        DecodeCase{R"({"integerValue": "-"})", "null", "null"},
        DecodeCase{R"({"integerValue": "+-1"})", "null", "null"},
        DecodeCase{R"({"integerValue": ""})", "null", "null"},
        DecodeCase{R"({"integerValue": " 7"})", "null", "null"},
        DecodeCase{R"({"integerValue": "7.0"})", "null", "null"},
        // A member of the wrong JSON type is passed over; an unreadable integer text decides.
        DecodeCase{R"({"integerValue": 5})", "null", "null"},
        DecodeCase{R"({"integerValue": 7, "booleanValue": true})", "true", "true"},
        DecodeCase{R"({"stringValue": 5, "integerValue": "7"})", "int 7", "int 7"},
        DecodeCase{R"({"integerValue": "x", "booleanValue": true})", "null", "null"},
        DecodeCase{R"({"doubleValue": 2})", "float 2.000000", "float 2.000000"},
        DecodeCase{R"({"doubleValue": -0.5})", "float -0.500000", "float -0.500000"},
        // The services write the non-finite doubles as texts.
        DecodeCase{R"({"doubleValue": "NaN"})", "float nan", "float nan"},
        DecodeCase{R"({"doubleValue": "Infinity"})", "float inf", "float inf"},
        DecodeCase{R"({"doubleValue": "-Infinity"})", "float -inf", "float -inf"},
        DecodeCase{R"({"doubleValue": "nan"})", "null", "null"},
        DecodeCase{R"({"timestampValue": "2024-01-02T03:04:05.123456789Z"})",
                   "text 2024-01-02T03:04:05.123456789Z", "text 2024-01-02T03:04:05.123456789Z"},
        DecodeCase{R"({"geoPointValue": {"latitude": 1, "longitude": 2}})", "null", "null"},
        DecodeCase{R"({"referenceValue": "projects/p/databases/d/documents/C/X"})", "ref C/X", "null"},
        DecodeCase{R"({"referenceValue": "C/X"})", "ref C/X", "null"},
        DecodeCase{R"({"mapValue": {}})", "null", "null"},
        DecodeCase{R"({"mapValue": {"fields": {"b": {"stringValue": "x"}, "a": {"nullValue": null}}}})",
                   "map[b=text x;a=null;]", "null"},
        DecodeCase{R"({"arrayValue": {}})", "null", "null"},
        DecodeCase{R"({"arrayValue": {"values": []}})", "array[]", "array[]"},
        DecodeCase{R"({"arrayValue": {"values": [{"stringValue": "a"}, {"nullValue": null}]}})",
                   "array[text a;null;]", "array[text a;null;]"},
        DecodeCase{R"({"entityValue": {}})", "null", "null"},
        DecodeCase{R"({"entityValue": {"properties": {"b": {"integerValue": "1"}, "a": {}}}})", "null",
                   "map[b=int 1;a=null;]"},
        DecodeCase{R"({"keyValue": {"path": [{"kind": "A", "id": "1"}, {"kind": "B", "name": "x"}]}})", "null",
                   "key B/A:1/B:x"},
        DecodeCase{R"({"keyValue": {"path": [{"kind": "Person", "id": "42"}]}})", "null", "key Person/42"},
        // A key element without a name, or with a numeric id, makes no key; the value falls through.
        DecodeCase{R"({"keyValue": {"path": [{"kind": "A"}]}})", "null", "null"},
        DecodeCase{R"({"keyValue": {"path": [{"kind": "A", "id": 1}]}})", "null", "null"},
        DecodeCase{R"({"keyValue": {"path": []}, "booleanValue": false})", "false", "false"},
        DecodeCase{R"({})", "null", "null"}, DecodeCase{R"([1])", "null", "null"},
        DecodeCase{R"("text")", "null", "null"}));

}  // namespace
}  // namespace tolvo
