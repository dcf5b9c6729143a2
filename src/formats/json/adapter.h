// A JSON document (also JSON Lines, and YAML and TOML read into the same
// tree) shown as an arbor: objects and arrays as nodes named by key or
// position, kinds as traits, member values as properties, "$ref" members as
// references, and JSON Pointers.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/adapter/adapter.h"
#include "formats/json/document.h"
#include "formats/json/reader.h"
#include "formats/json/value_tree.h"

namespace tolvo {

class JsonAdapter final : public Adapter {
public:
    explicit JsonAdapter(json::JsonDocument document) : doc_(std::move(document)) {}

    NodeId root() const override { return 0; }
    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    bool property_into(NodeId node, std::string_view name, Value& place) const override;
    PropertyList properties(NodeId node) const override;
    bool walks_for_references() const override { return true; }
    std::optional<bool> reference_presence(NodeId, NodeId) const override { return true; }
    // Names and kinds are compared in place, without building their texts.
    std::vector<NodeId> children_named(NodeId node, std::string_view wanted) const override;
    bool has_name(NodeId node, std::string_view wanted) const override;
    bool has_trait(NodeId node, std::string_view trait) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;
    std::optional<ExternalReference> resolve_all(NodeId node, std::string_view property,
                                                 std::optional<std::string_view> label) const override;
    std::optional<NodeId> node_at_pointer(NodeId node, std::string_view pointer) const override;
    std::optional<std::string> reference_property(NodeId node) const override;
    // Read from the member's scalar in place, without making its value first.
    std::optional<Value> property_number(NodeId node, std::string_view name) const override;
    // A children step whose one bracket compares a member with a number, applied here.
    std::optional<StepCandidates> children_for_step(NodeId node, const StepRequest& request) const override;
    // The same step counted, without the list of the children it keeps.
    std::optional<StepCount> count_for_step(NodeId node, const StepRequest& request, std::size_t keep) const override;
    // Objects sorted into classes of equal scalars at the member, for grouping by it.
    std::optional<std::vector<std::uint32_t>> property_classes(std::span<const NodeId> nodes,
                                                               std::string_view name) const override;
    std::optional<Estimate> walk_path(std::span<const std::string> names, const StepRequest& request) const override;

    // "/" and the names from the root, joined by "/" without escapes.
    std::string locator(NodeId node) const;
    // The locator written over `out`, whose storage is reused.
    void write_locator(NodeId node, std::string& out) const;

    const json::JsonDocument& document() const { return doc_; }
    bool json2() const { return doc_.json2; }
    // A scalar of the document (a json2 list of scalars included) as a value.
    Value value_of(const json::JsonScalar& scalar) const;
    // value_of(scalar) written over `place`, a text into the storage of a text `place` holds.
    void value_into(const json::JsonScalar& scalar, Value& place) const;

private:
    bool valid(NodeId node) const { return node < doc_.arena.size(); }
    static std::uint32_t id32(NodeId node) { return static_cast<std::uint32_t>(node); }
    std::optional<std::string> member_text(NodeId node, std::string_view member) const;
    std::optional<NodeId> pointer_lookup(std::string_view pointer) const;
    // The key id of a member name, or none (kNoNode). A query asks a few names of node after
    // node (the fields of a record, a filter's member), so the last names asked and their ids
    // are kept.
    std::uint32_t key_id(std::string_view name) const;
    // In the plain mode, the node of the object's first member with this key; none (kNoNode)
    // when it has no such member.
    std::uint32_t member_node(std::uint32_t id, std::uint32_t key) const {
        for (std::uint32_t child : doc_.children(id)) {
            const json::JsonNode& member = doc_.arena[child];
            if (json::NodeForm::name_tag(member.form) == json::NameTag::Key && member.name == key) return child;
        }
        return json::kNoNode;
    }
    // The object's first member with this key: its scalar, or (in the plain mode) the node of
    // an object or array member as `container`; neither when it has no such member.
    struct MemberScalar {
        std::optional<json::JsonScalar> scalar;
        std::uint32_t container = json::kNoNode;
    };
    MemberScalar member_scalar(std::uint32_t id, std::uint32_t key) const;
    // The number of the object's member with this key, as `property_number` reads it.
    std::optional<Value> member_number(std::uint32_t id, std::uint32_t key) const;
    // The children of a wildcard step whose one bracket compares a member with a number, the
    // test applied; none when any child needs the executor's wider rules.
    std::optional<StepCandidates> member_test_step(NodeId node, const StepRequest& request) const;
    // The test of such a step applied child by child, `kept(child)` called for each child it
    // keeps, in order; false, with the step left to the executor, as `member_test_step` leaves it.
    template <class Kept>
    bool each_member_test(NodeId node, const StepRequest& request, Kept&& kept) const;

    struct AskedKey {
        std::string name;
        std::uint32_t key = json::kNoNode;
    };
    static constexpr std::size_t kAskedKeys = 4;

    json::JsonDocument doc_;
    mutable AskedKey asked_[kAskedKeys];
    mutable std::size_t next_asked_ = 0;  // the place the next new name takes
};

// One JSON text. The error's `text()` is the message and its place. With
// `consume` the text is the reader's to give back as it reads, with `utf8` it
// is known valid UTF-8 (see `read_json`).
std::expected<JsonAdapter, json::JsonError> parse_json(std::string_view text, bool json2 = false, bool consume = false,
                                                       bool utf8 = false);
// One JSON value per line, under a root array.
std::expected<JsonAdapter, json::JsonError> parse_json_lines(std::string_view text, bool json2 = false,
                                                             bool consume = false, bool utf8 = false);
// A tree that the YAML or TOML reader produced. It fails only when the tree
// outgrows the arena's 32-bit indexes ("document too large").
std::expected<JsonAdapter, json::JsonError> json_adapter_from_value(const json::JsonValue& tree, bool json2 = false);
// The same for what a reader gave: the tree, or the reader's failure.
std::expected<JsonAdapter, json::JsonError> json_adapter_from_reading(
    const std::expected<json::JsonValue, json::JsonError>& reading, bool json2);

// "%" and two hexadecimal digits stand for a byte; the bytes are read as
// UTF-8, each invalid sequence becoming U+FFFD.
std::string pointer_percent_decode(std::string_view text);

}  // namespace tolvo
