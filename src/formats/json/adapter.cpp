#include "formats/json/adapter.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "core/adapter/estimate_walk.h"
#include "core/adapter/reference_parts.h"
#include "core/adapter/step_offer.h"
#include "core/encoding/encoding.h"
#include "core/value/plain_compare.h"
#include "core/value/read.h"
#include "formats/json/tree_builder.h"
#include "exec/run/frame.h"

namespace tolvo {

using json::JsonKind;
using json::JsonNode;
using json::JsonScalar;
using json::NameTag;
using json::NodeForm;
using json::ScalarTag;

Value JsonAdapter::value_of(const JsonScalar& s) const {
    switch (s.tag) {
        case ScalarTag::Null: return Value::null();
        case ScalarTag::Bool: return Value::make_bool(s.bits != 0);
        case ScalarTag::Int: return Value::make_int(static_cast<std::int64_t>(s.bits));
        case ScalarTag::Float: return Value::make_float(std::bit_cast<double>(s.bits));
        case ScalarTag::Text: return Value::make_text(doc_.text_of(s));
        case ScalarTag::List: {
            ValueList items;
            items.reserve(s.len);
            for (const JsonScalar& item : doc_.list_of(s)) items.push_back(value_of(item));
            return Value::make_list(std::move(items));
        }
    }
    return Value::null();
}

std::vector<NodeId> JsonAdapter::children(NodeId node) const {
    if (!valid(node)) return {};
    std::vector<NodeId> out;
    for (std::uint32_t child : doc_.children(id32(node))) out.push_back(child);
    return out;
}

std::optional<std::string> JsonAdapter::name(NodeId node) const {
    if (!valid(node) || doc_.name_tag(id32(node)) == NameTag::None) return std::nullopt;
    return doc_.name_text(id32(node));
}

std::optional<NodeId> JsonAdapter::parent(NodeId node) const {
    if (!valid(node)) return std::nullopt;
    const std::uint32_t parent = doc_.parent(id32(node));
    if (parent == json::kNoNode) return std::nullopt;
    return parent;
}

std::vector<std::string> JsonAdapter::traits(NodeId node) const {
    if (!valid(node)) return {};
    const JsonKind kind = doc_.kind(id32(node));
    std::vector<std::string> out{std::string(json::kind_name(kind))};
    if (json::is_scalar_kind(kind)) out.emplace_back("scalar");
    return out;
}

std::vector<NodeId> JsonAdapter::children_named(NodeId node, std::string_view wanted) const {
    std::vector<NodeId> out;
    if (!valid(node)) return out;
    for (std::uint32_t child : doc_.children(id32(node)))
        if (doc_.name_equals(child, wanted)) out.push_back(child);
    return out;
}

bool JsonAdapter::has_name(NodeId node, std::string_view wanted) const {
    return valid(node) && doc_.name_equals(id32(node), wanted);
}

bool JsonAdapter::has_trait(NodeId node, std::string_view trait) const {
    if (!valid(node)) return false;
    const JsonKind kind = doc_.kind(id32(node));
    return trait == json::kind_name(kind) || (json::is_scalar_kind(kind) && trait == "scalar");
}

std::uint32_t JsonAdapter::key_id(std::string_view name) const {
    for (const AskedKey& asked : asked_)
        if (asked.key != json::kNoNode && asked.name == name) return asked.key;
    const std::uint32_t key = doc_.key_index.find(name, doc_.keys);
    if (key == json::kNoNode) return key;
    AskedKey& place = asked_[next_asked_];
    next_asked_ = (next_asked_ + 1) % kAskedKeys;
    place.name.assign(name);
    place.key = key;
    return key;
}

std::optional<Value> JsonAdapter::property(NodeId node, std::string_view name) const {
    Value value;
    if (!property_into(node, name, value)) return std::nullopt;
    return value;
}

void JsonAdapter::value_into(const JsonScalar& s, Value& place) const {
    if (s.tag == ScalarTag::Text && place.is_text()) {
        place.text_mut().assign(doc_.text_of(s));
        return;
    }
    place = value_of(s);
}

bool JsonAdapter::property_into(NodeId node, std::string_view name, Value& place) const {
    if (!valid(node) || doc_.kind(id32(node)) != JsonKind::Object) return false;
    const std::uint32_t key = key_id(name);
    if (key == json::kNoNode) return false;
    const MemberScalar member = member_scalar(id32(node), key);
    if (member.scalar) {
        value_into(*member.scalar, place);
        return true;
    }
    // An array of scalars gives their list; an object, or an array holding a container, none.
    if (member.container == json::kNoNode || doc_.kind(member.container) != JsonKind::Array) return false;
    ValueList items;
    for (std::uint32_t item : doc_.children(member.container)) {
        if (doc_.is_container(item)) return false;
        items.push_back(value_of(doc_.value(item)));
    }
    place = Value::make_list(std::move(items));
    return true;
}

std::optional<Value> JsonAdapter::property_number(NodeId node, std::string_view name) const {
    if (!valid(node) || doc_.kind(id32(node)) != JsonKind::Object) return std::nullopt;
    const std::uint32_t key = key_id(name);
    if (key == json::kNoNode) return std::nullopt;
    return member_number(id32(node), key);
}

JsonAdapter::MemberScalar JsonAdapter::member_scalar(std::uint32_t id, std::uint32_t key) const {
    if (doc_.json2) {
        for (const json::JsonMember& m : doc_.members_of(id))
            if (m.key == key) return {m.value};
        return {};
    }
    const std::uint32_t member = member_node(id, key);
    if (member == json::kNoNode) return {};
    if (doc_.is_container(member)) return {std::nullopt, member};
    return {doc_.value(member)};
}

std::optional<Value> JsonAdapter::member_number(std::uint32_t id, std::uint32_t key) const {
    // An object or an array is no number.
    const std::optional<JsonScalar> scalar = member_scalar(id, key).scalar;
    if (!scalar) return std::nullopt;
    switch (scalar->tag) {
        case ScalarTag::Int: return Value::make_int(static_cast<std::int64_t>(scalar->bits));
        case ScalarTag::Float: return Value::make_float(std::bit_cast<double>(scalar->bits));
        case ScalarTag::Text: return value_to_number(Value::make_text(doc_.text_of(*scalar)));
        case ScalarTag::Null:
        case ScalarTag::Bool:
        case ScalarTag::List: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<StepCandidates> JsonAdapter::children_for_step(NodeId node, const StepRequest& request) const {
    if (std::optional<StepCandidates> answer = member_test_step(node, request)) return answer;
    return Adapter::children_for_step(node, request);
}

template <class Kept>
bool JsonAdapter::each_member_test(NodeId node, const StepRequest& request, Kept&& kept) const {
    // A comparison of one member of each child with a number, with any name test left to the
    // executor; everything else is the executor's.
    if (!valid(node) || request.descendants || request.joined || request.name || request.tests.size() != 1)
        return false;
    const StepValueTest& test = request.tests.front();
    if (!test.through.empty() || !test.value || !(test.value->is_int() || test.value->is_float()) || test.op > 5)
        return false;
    const std::uint32_t id = id32(node);
    if (!doc_.is_container(id)) return false;
    const std::uint32_t key = key_id(test.property);
    if (key == json::kNoNode) return false;
    // Judged as the executor judges two numbers, the literal read once.
    const std::uint8_t op = test.form == 0 ? 0 : test.op;
    const bool int_literal = test.value->is_int();
    const std::int64_t literal_int = int_literal ? test.value->as_int() : 0;
    const double literal_real = int_literal ? static_cast<double>(literal_int) : test.value->as_float();
    const auto judge_int = [&](std::int64_t v) {
        return int_literal ? judge_numbers(v, literal_int) : judge_numbers(static_cast<double>(v), literal_real);
    };
    const std::uint32_t end = doc_.subtree_end(id);
    for (std::uint32_t child = id + 1; child < end; child = doc_.subtree_end(child)) {
        // A child without a number there is judged by the executor's wider rules, so the
        // step is left to it whole.
        if (doc_.kind(child) != JsonKind::Object) return false;
        // No member there reads as a null, which is no number either. The plain document's member
        // is read in place: through `member_scalar` the step takes a fifth longer.
        JsonScalar scalar;
        if (doc_.json2) {
            scalar = member_scalar(child, key).scalar.value_or(JsonScalar{});
        } else if (const std::uint32_t member = member_node(child, key);
                   member != json::kNoNode && !doc_.is_container(member)) {
            scalar = doc_.value(member);
        }
        Judgement judged;
        if (scalar.tag == ScalarTag::Int) {
            judged = judge_int(static_cast<std::int64_t>(scalar.bits));
        } else if (scalar.tag == ScalarTag::Float) {
            judged = judge_numbers(std::bit_cast<double>(scalar.bits), literal_real);
        } else if (scalar.tag == ScalarTag::Text) {
            // A text that reads as a number is compared as that number.
            const std::optional<Value> number = value_to_number(Value::make_text(doc_.text_of(scalar)));
            if (!number) return false;
            judged = number->is_int() ? judge_int(number->as_int()) : judge_numbers(number->as_float(), literal_real);
        } else {
            return false;
        }
        if (holds(op, judged)) kept(child);
    }
    // The executor's test notes each node whose number it reads, for the provenance of an
    // enclosing value; so does this one, once the step is known to be answered here.
    if (prov_collecting())
        for (std::uint32_t child : doc_.children(id)) prov_note_node(child);
    return true;
}

std::optional<StepCandidates> JsonAdapter::member_test_step(NodeId node, const StepRequest& request) const {
    StepCandidates out;
    out.applied = {1};
    if (!each_member_test(node, request, [&out](std::uint32_t child) { out.candidates.emplace_back(child, 1); }))
        return std::nullopt;
    return out;
}

std::optional<StepCount> JsonAdapter::count_for_step(NodeId node, const StepRequest& request, std::size_t keep) const {
    StepCount out;
    const bool answered = each_member_test(node, request, [&out, keep](std::uint32_t child) {
        if (out.first.size() < keep) out.first.push_back(child);
        ++out.count;
    });
    if (!answered) return std::nullopt;
    return out;
}

std::optional<std::vector<std::uint32_t>> JsonAdapter::property_classes(std::span<const NodeId> nodes,
                                                                        std::string_view name) const {
    const std::uint32_t key = key_id(name);
    // Classes of equal scalars: texts by their bytes, numbers by their bits and kind, and one
    // each for true, false, null and an object without the member.
    enum Fixed : std::uint32_t { kFalse, kTrue, kNull, kAbsent, kFixed };
    std::uint32_t fixed[kFixed];
    std::fill(std::begin(fixed), std::end(fixed), json::kNoNode);
    std::unordered_map<std::string_view, std::uint32_t> texts;
    std::unordered_map<std::uint64_t, std::uint32_t> ints;
    std::unordered_map<std::uint64_t, std::uint32_t> floats;
    std::uint32_t next = 0;
    const auto class_of = [&next](auto& map, const auto& k) {
        const auto [at, fresh] = map.try_emplace(k, next);
        if (fresh) ++next;
        return at->second;
    };
    const auto fixed_class = [&](Fixed which) {
        if (fixed[which] == json::kNoNode) fixed[which] = next++;
        return fixed[which];
    };
    std::vector<std::uint32_t> out;
    out.reserve(nodes.size());
    for (NodeId node : nodes) {
        // Anything but an object, and a member that is an object or a list, is read by the
        // executor's wider rules.
        if (!valid(node) || doc_.kind(id32(node)) != JsonKind::Object) return std::nullopt;
        std::optional<JsonScalar> scalar;
        if (key != json::kNoNode) {
            const MemberScalar member = member_scalar(id32(node), key);
            if (member.container != json::kNoNode) return std::nullopt;
            scalar = member.scalar;
        }
        if (!scalar) {
            out.push_back(fixed_class(kAbsent));
            continue;
        }
        switch (scalar->tag) {
            case ScalarTag::Text: out.push_back(class_of(texts, doc_.text_of(*scalar))); break;
            case ScalarTag::Int: out.push_back(class_of(ints, scalar->bits)); break;
            case ScalarTag::Float: out.push_back(class_of(floats, scalar->bits)); break;
            case ScalarTag::Bool: out.push_back(fixed_class(scalar->bits ? kTrue : kFalse)); break;
            case ScalarTag::Null: out.push_back(fixed_class(kNull)); break;
            case ScalarTag::List: return std::nullopt;
        }
    }
    return out;
}

PropertyList JsonAdapter::properties(NodeId node) const {
    PropertyList out;
    if (!valid(node) || !doc_.json2) return out;
    const JsonKind kind = doc_.kind(id32(node));
    if (kind == JsonKind::Object) {
        for (const json::JsonMember& m : doc_.members_of(node)) out.emplace_back(doc_.keys[m.key], value_of(m.value));
    } else if (kind == JsonKind::Array) {
        for (const json::JsonItem& i : doc_.items_of(node)) out.emplace_back(std::to_string(i.index), value_of(i.value));
    }
    return out;
}

std::optional<Value> JsonAdapter::default_value(NodeId node) const {
    if (!valid(node)) return std::nullopt;
    const std::uint32_t id = id32(node);
    const JsonKind kind = doc_.kind(id);
    if (json::is_scalar_kind(kind)) return value_of(doc_.value(id));
    if (!doc_.json2 || kind == JsonKind::Object) return std::nullopt;
    if (auto held = doc_.items_of(node); !held.empty()) {
        ValueList items;
        items.reserve(held.size());
        for (const json::JsonItem& i : held) items.push_back(value_of(i.value));
        return Value::make_list(std::move(items));
    }
    if (doc_.parent(id) != json::kNoNode || doc_.value(id).tag == ScalarTag::Null) return std::nullopt;
    return value_of(doc_.value(id));
}

namespace {

std::int64_t code_points_by_lead_bytes(std::string_view text) {
    std::int64_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

std::optional<Value> JsonAdapter::metadata(NodeId node, std::string_view key) const {
    if (!valid(node)) return std::nullopt;
    const std::uint32_t id = id32(node);
    const JsonKind kind = doc_.kind(id);
    if (key == "type") return Value::make_text(json::kind_name(kind));
    if (key == "container") {
        if (kind != JsonKind::Object && kind != JsonKind::Array) return std::nullopt;
        return Value::make_text(json::kind_name(kind));
    }
    if (key != "length") return std::nullopt;
    if (kind == JsonKind::Object || kind == JsonKind::Array) {
        json::Json2Ranges r = doc_.ranges_of(node);
        std::uint64_t len = std::uint64_t{doc_.child_count(id)} + r.members_count + r.items_count;
        // The json2 root array of scalars holds its items as its list value.
        const JsonScalar held = doc_.value(id);
        if (held.tag == ScalarTag::List) len += held.len;
        return Value::make_int(static_cast<std::int64_t>(len));
    }
    if (kind == JsonKind::String) return Value::make_int(code_points_by_lead_bytes(doc_.text_of(doc_.value(id))));
    return std::nullopt;
}

std::optional<std::string> JsonAdapter::member_text(NodeId id, std::string_view member) const {
    if (doc_.json2) {
        std::uint32_t key = doc_.key_index.find(member, doc_.keys);
        if (key == json::kNoNode) return std::nullopt;
        for (const json::JsonMember& m : doc_.members_of(id)) {
            if (m.key != key) continue;
            if (m.value.tag == ScalarTag::Text) return std::string(doc_.text_of(m.value));
            return std::nullopt;
        }
        return std::nullopt;
    }
    for (std::uint32_t child : doc_.children(id32(id))) {
        if (!doc_.name_equals(child, member)) continue;
        if (doc_.kind(child) == JsonKind::String) return std::string(doc_.text_of(doc_.value(child)));
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> JsonAdapter::reference_property(NodeId node) const {
    if (!valid(node)) return std::nullopt;
    if (doc_.json2) {
        std::uint32_t key = doc_.key_index.find("$ref", doc_.keys);
        if (key == json::kNoNode) return std::nullopt;
        for (const json::JsonMember& m : doc_.members_of(node))
            if (m.key == key && m.value.tag == ScalarTag::Text) return "$ref";
        return std::nullopt;
    }
    for (std::uint32_t child : doc_.children(id32(node))) {
        if (doc_.name_tag(child) == NameTag::Key && doc_.kind(child) == JsonKind::String &&
            doc_.keys[doc_.arena[child].name] == "$ref")
            return "$ref";
    }
    return std::nullopt;
}

std::string pointer_percent_decode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
        } else {
            bytes.push_back(text[i]);
        }
    }
    return decode_with_encoding(bytes, utf8_encoding(), EncodingChoice::Label).text;
}

std::optional<NodeId> JsonAdapter::pointer_lookup(std::string_view p) const {
    if (p.empty()) return NodeId{0};
    if (p.front() != '/') return std::nullopt;
    std::uint32_t current = 0;
    std::string_view rest = p.substr(1);
    for (;;) {
        std::size_t slash = rest.find('/');
        std::string_view raw = rest.substr(0, slash);
        std::string segment;
        segment.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '~' && i + 1 < raw.size() && raw[i + 1] == '1') {
                segment.push_back('/');
                ++i;
            } else {
                segment.push_back(raw[i]);
            }
        }
        // "~1" first, then "~0", so that "~01" reads as "~1".
        std::string unescaped;
        unescaped.reserve(segment.size());
        for (std::size_t i = 0; i < segment.size(); ++i) {
            if (segment[i] == '~' && i + 1 < segment.size() && segment[i + 1] == '0') {
                unescaped.push_back('~');
                ++i;
            } else {
                unescaped.push_back(segment[i]);
            }
        }
        std::optional<std::uint32_t> next;
        for (std::uint32_t child : doc_.children(current)) {
            if (doc_.name_equals(child, unescaped)) {
                next = child;
                break;
            }
        }
        if (!next) return std::nullopt;
        current = *next;
        if (slash == std::string_view::npos) return NodeId{current};
        rest = rest.substr(slash + 1);
    }
}

std::optional<NodeId> JsonAdapter::resolve(NodeId node, std::string_view property,
                                           std::optional<std::string_view>) const {
    if (!valid(node)) return std::nullopt;
    auto t = member_text(node, property);
    if (!t) return std::nullopt;
    std::string_view text = *t;
    if (property == "$ref") {
        if (text.empty()) return NodeId{0};
        if (text.front() == '#') return pointer_lookup(pointer_percent_decode(text.substr(1)));
        return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    if (text.front() == '/') return pointer_lookup(text);
    if (text.front() == '#') return pointer_lookup(pointer_percent_decode(text.substr(1)));
    return std::nullopt;
}

std::optional<ExternalReference> JsonAdapter::resolve_all(NodeId node, std::string_view property,
                                                          std::optional<std::string_view>) const {
    if (property != "$ref") return std::nullopt;
    if (!valid(node)) return std::nullopt;
    auto t = member_text(node, "$ref");
    if (!t || t->empty() || t->front() == '#') return std::nullopt;
    ReferenceParts parts = split_fragment(*t);
    return ExternalReference{std::move(parts.base), std::move(parts.fragment)};
}

std::optional<NodeId> JsonAdapter::node_at_pointer(NodeId, std::string_view pointer) const {
    return pointer_lookup(pointer_percent_decode(pointer));
}

std::optional<Estimate> JsonAdapter::walk_path(std::span<const std::string> names, const StepRequest& request) const {
    return tree_estimate_walk(*this, names, request, Latency::Memory);
}

std::string JsonAdapter::locator(NodeId node) const {
    std::string out;
    write_locator(node, out);
    return out;
}

void JsonAdapter::write_locator(NodeId node, std::string& out) const {
    // Two walks up the parent chain: the first sizes the text, the second writes each name in
    // its place from the end, so neither the chain nor the names are copied into lists first.
    char digits[24];
    auto name_of = [&](std::uint32_t id) -> std::string_view {
        const JsonNode& n = doc_.arena[id];
        if (doc_.name_tag(id) == NameTag::Key) return doc_.keys.at(n.name);
        const auto written = std::to_chars(digits, digits + sizeof digits, n.name);
        return std::string_view(digits, static_cast<std::size_t>(written.ptr - digits));
    };
    const std::uint32_t start = valid(node) ? id32(node) : json::kNoNode;
    std::size_t size = 0;
    for (std::uint32_t n = start; n != json::kNoNode; n = doc_.parent(n))
        if (doc_.name_tag(n) != NameTag::None) size += 1 + name_of(n).size();
    out.assign(std::max<std::size_t>(size, 1), '/');
    std::size_t end = out.size();
    for (std::uint32_t n = start; n != json::kNoNode; n = doc_.parent(n)) {
        if (doc_.name_tag(n) == NameTag::None) continue;
        const std::string_view name = name_of(n);
        end -= name.size();
        out.replace(end, name.size(), name);
        --end;  // the '/' before the name is already there
    }
}

std::expected<JsonAdapter, json::JsonError> parse_json(std::string_view text, bool json2, bool consume, bool utf8) {
    auto doc = json::read_json(text, json2, consume, utf8);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return JsonAdapter(std::move(*doc));
}

std::expected<JsonAdapter, json::JsonError> parse_json_lines(std::string_view text, bool json2, bool consume,
                                                             bool utf8) {
    auto doc = json::read_json_lines(text, json2, consume, utf8);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return JsonAdapter(std::move(*doc));
}

std::expected<JsonAdapter, json::JsonError> json_adapter_from_value(const json::JsonValue& tree, bool json2) {
    auto doc = json::document_from_value(tree, json2);
    if (!doc) return std::unexpected(json::JsonError{"document too large", 1, 0});
    return JsonAdapter(std::move(*doc));
}

std::expected<JsonAdapter, json::JsonError> json_adapter_from_reading(
    const std::expected<json::JsonValue, json::JsonError>& reading, bool json2) {
    if (!reading) return std::unexpected(reading.error());
    return json_adapter_from_value(*reading, json2);
}

}  // namespace tolvo
