// DynamoDB's typed attribute values read from any JSON: every value converts,
// maps come out sorted by name, scalars are of the five kinds an attribute
// holds, and each scalar gives a one-member key value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/json/reply.h"
#include "stores/dynamodb/attributes.h"

namespace {

using tolvo::dynamodb::AttributeValue;

void check(const AttributeValue& value) {
    if (const tolvo::Value* scalar = value.scalar()) {
        if (!scalar->is_null() && !scalar->is_bool() && !scalar->is_int() && !scalar->is_float() && !scalar->is_text())
            std::abort();
        if (tolvo::dynamodb::key_attribute_for(*scalar).members.size() != 1) std::abort();
    } else if (const auto* map = value.map()) {
        if (!std::is_sorted(map->begin(), map->end(), [](const auto& a, const auto& b) { return a.name < b.name; }))
            std::abort();
        for (const auto& [name, member] : *map) check(member);
    } else {
        for (const AttributeValue& element : *value.list()) check(element);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = tolvo::json::read_reply(text);
    if (!value) return 0;
    check(tolvo::dynamodb::convert_attribute(*value));
    for (const auto& [name, member] : tolvo::dynamodb::convert_attribute_map(*value)) check(member);
    (void)tolvo::dynamodb::attribute_text(*value);
    return 0;
}
