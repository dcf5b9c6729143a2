// One Kubernetes object as the tree shows it: its members as field values, and the few members
// the adapter reads by name (name, kind, owners, labels, namespace, uid, phase, node, creation).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/time/instant.h"
#include "core/value/value.h"
#include "formats/json/value_tree.h"
#include "services/kubernetes/discovery.h"

namespace tolvo::kubernetes {

struct FieldValue {
    enum class Kind : std::uint8_t { Plain, Map, Array };
    Kind kind = Kind::Plain;
    Value plain;  // Null, Bool, Int, Float, Text or Instant
    std::vector<std::pair<std::string, FieldValue>> members;
    std::vector<FieldValue> items;

    // Declared here, defined below: the member vectors need the type complete.
    FieldValue();
};
inline FieldValue::FieldValue() = default;

struct OwnerReference {
    std::string kind;
    std::string name;
};

struct KubernetesObject {
    std::vector<std::pair<std::string, FieldValue>> fields;
    std::string name;
    std::string kind;
    std::vector<OwnerReference> owners;
    std::vector<std::pair<std::string, std::string>> labels;
    std::optional<std::string> ns;
    std::optional<std::string> uid;
    std::optional<std::string> phase;
    std::optional<std::string> node_name;
    std::optional<Instant> created;
};

// The tree's form of a JSON value: an integer within 64 signed bits an Int, a larger one the
// nearest Float; a string holding "T" that reads whole as an ISO date and time an Instant.
FieldValue field_value(const json::JsonValue& value);

// The object a listed element or a read document holds, none without a string
// "/metadata/name". A Secret's data and stringData values, and the copy of the whole object that
// `kubectl apply` keeps in an annotation, show as "<redacted N bytes>".
std::optional<KubernetesObject> read_object(json::JsonValue value, const ApiResource& resource);

}  // namespace tolvo::kubernetes
