#include "logs/cloudwatch/adapter.h"

#include "exec/run/frame.h"
#include "core/time/clock.h"

namespace tolvo::cwlogs {

namespace {

// The last non-empty "/" piece of a full group name, or the name itself.
std::string group_node_name(std::string_view full) {
    std::string_view rest = full;
    while (!rest.empty()) {
        const std::size_t slash = rest.rfind('/');
        const std::string_view piece = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        if (!piece.empty()) return std::string(piece);
        rest = rest.substr(0, slash);
    }
    return std::string(full);
}

std::optional<Value> member_scalar(const logs::LogValue& value, std::string_view name) {
    const logs::LogFields* fields = value.fields();
    if (fields == nullptr) return std::nullopt;
    for (const auto& [member, content] : *fields)
        if (member == name) return logs::log_value_scalar(content);
    return std::nullopt;
}

const logs::LogValue* json_message(const CwlEvent& event) { return std::get_if<logs::LogValue>(&event.message); }

}  // namespace

CwlAdapter::CwlAdapter(CwlTarget target, CwlPoster post) : target_(std::move(target)), post_(std::move(post)) {
    nodes_.push_back(CwlNode{});
}

std::expected<CwlAdapter, CwlError> CwlAdapter::open(std::string_view target) {
    std::expected<CwlTarget, CwlError> read = read_cwl_target(target, clock_unix_seconds());
    if (!read) return std::unexpected(std::move(read.error()));
    return open(std::move(*read), CwlPoster{});
}

std::expected<CwlAdapter, CwlError> CwlAdapter::open(CwlTarget target, CwlPoster post) {
    CwlAdapter adapter(std::move(target), std::move(post));
    if (adapter.target_.group) {
        std::expected<std::vector<CwlEvent>, CwlError> events = adapter.fetch(*adapter.target_.group);
        if (!events) return std::unexpected(std::move(events.error()));
        adapter.groups_.push_back(CwlGroup{*adapter.target_.group, std::move(*events)});
        adapter.nodes_[0].children = adapter.add_entries(0, 0);
        return adapter;
    }
    const std::expected<std::vector<std::string>, CwlError> names =
        adapter.post_ ? cwl_list_groups(adapter.post_) : cwl_list_groups(cwl_poster(adapter.target_));
    if (!names) return std::unexpected(names.error());
    std::vector<NodeId> groups;
    groups.reserve(names->size());
    for (const std::string& full : *names) {
        CwlNode node;
        node.parent = 0;
        node.name = group_node_name(full);
        node.kind = CwlNodeKind::Group;
        node.group_name = full;
        groups.push_back(adapter.add_node(std::move(node)));
    }
    adapter.nodes_[0].children = std::move(groups);
    return adapter;
}

std::expected<std::vector<CwlEvent>, CwlError> CwlAdapter::fetch(std::string_view group) const {
    if (post_) return cwl_fetch_events(target_, group, post_);
    return cwl_fetch_events(target_, group, cwl_poster(target_));
}

NodeId CwlAdapter::add_node(CwlNode node) const {
    nodes_.push_back(std::move(node));
    return static_cast<NodeId>(nodes_.size() - 1);
}

const CwlNode* CwlAdapter::node_at(NodeId node) const {
    return node < nodes_.size() ? &nodes_[node] : nullptr;
}

const CwlEvent* CwlAdapter::event_of(const CwlNode& node) const {
    if (node.kind != CwlNodeKind::Entry) return nullptr;
    return &groups_[node.group].events[node.event];
}

std::vector<NodeId> CwlAdapter::add_entries(NodeId parent, std::size_t group) const {
    const std::size_t count = groups_[group].events.size();
    std::vector<NodeId> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        CwlNode node;
        node.parent = parent;
        node.name = "entry";
        node.kind = CwlNodeKind::Entry;
        node.group = group;
        node.event = i;
        out.push_back(add_node(std::move(node)));
    }
    return out;
}

std::vector<NodeId> CwlAdapter::add_fields(NodeId parent, const logs::LogValue& value) const {
    std::vector<NodeId> out;
    auto add = [&](std::optional<std::string> name, const logs::LogValue& content) {
        CwlNode node;
        node.parent = parent;
        node.name = std::move(name);
        node.kind = CwlNodeKind::Field;
        node.field = &content;
        out.push_back(add_node(std::move(node)));
    };
    if (const logs::LogFields* fields = value.fields()) {
        out.reserve(fields->size());
        for (const auto& [member, content] : *fields) add(member, content);
    } else if (const logs::LogItems* items = value.items()) {
        out.reserve(items->size());
        for (const logs::LogValue& item : *items) add(std::nullopt, item);
    }
    return out;
}

std::vector<NodeId> CwlAdapter::children(NodeId node) const {
    const CwlNode* at = node_at(node);
    if (at == nullptr) return {};
    if (at->children) return *at->children;
    std::vector<NodeId> out;
    switch (at->kind) {
        case CwlNodeKind::Root: return {};
        case CwlNodeKind::Group: {
            const std::string full = at->group_name;
            std::expected<std::vector<CwlEvent>, CwlError> events = fetch(full);
            if (!events) {
                record_run_error("cwlogs: reading group " + full + ": " + events.error().display());
                return {};
            }
            groups_.push_back(CwlGroup{full, std::move(*events)});
            out = add_entries(node, groups_.size() - 1);
            break;
        }
        case CwlNodeKind::Entry: {
            // A text message, or a JSON array, gives no children.
            const logs::LogValue* message = json_message(*event_of(*at));
            if (message != nullptr && message->fields() != nullptr) out = add_fields(node, *message);
            break;
        }
        case CwlNodeKind::Field: {
            const logs::LogValue* value = at->field;
            out = add_fields(node, *value);
            break;
        }
    }
    nodes_[node].children = out;
    return out;
}

std::optional<std::string> CwlAdapter::name(NodeId node) const {
    const CwlNode* at = node_at(node);
    return at == nullptr ? std::nullopt : at->name;
}

std::optional<NodeId> CwlAdapter::parent(NodeId node) const {
    const CwlNode* at = node_at(node);
    return at == nullptr ? std::nullopt : at->parent;
}

std::vector<std::string> CwlAdapter::traits(NodeId node) const {
    const CwlNode* at = node_at(node);
    if (at == nullptr) return {};
    if (at->kind == CwlNodeKind::Group) return {"group"};
    if (at->kind == CwlNodeKind::Entry) return {"entry"};
    return {};
}

std::optional<Value> CwlAdapter::property(NodeId node, std::string_view name) const {
    const CwlNode* at = node_at(node);
    if (at == nullptr) return std::nullopt;
    if (at->kind == CwlNodeKind::Field) return member_scalar(*at->field, name);
    const CwlEvent* event = event_of(*at);
    if (event == nullptr) return std::nullopt;
    if (name == "timestamp") return Value::make_instant(event->timestamp);
    if (name == "logStream" && event->stream) return Value::make_text(*event->stream);
    if (const logs::LogValue* message = json_message(*event)) return member_scalar(*message, name);
    return std::nullopt;
}

std::optional<Value> CwlAdapter::default_value(NodeId node) const {
    const CwlNode* at = node_at(node);
    if (at == nullptr) return std::nullopt;
    if (at->kind == CwlNodeKind::Field) return logs::log_value_scalar(*at->field);
    const CwlEvent* event = event_of(*at);
    if (event == nullptr) return std::nullopt;
    if (const std::string* text = std::get_if<std::string>(&event->message)) return Value::make_text(*text);
    const logs::LogValue& message = std::get<logs::LogValue>(event->message);
    const logs::LogFields* fields = message.fields();
    if (fields == nullptr) return std::nullopt;
    for (const std::string_view key : {std::string_view("message"), std::string_view("logMessage")})
        for (const auto& [member, content] : *fields)
            if (member == key) {
                if (content.scalar() != nullptr) return *content.scalar();
                break;
            }
    return std::nullopt;
}

std::optional<Value> CwlAdapter::metadata(NodeId node, std::string_view key) const {
    const CwlNode* at = node_at(node);
    const CwlEvent* event = at == nullptr ? nullptr : event_of(*at);
    if (event == nullptr) return std::nullopt;
    if (key == "id") return event->event_id ? std::optional(Value::make_text(*event->event_id)) : std::nullopt;
    if (key == "group") return Value::make_text(groups_[at->group].name);
    if (key == "stream") return event->stream ? std::optional(Value::make_text(*event->stream)) : std::nullopt;
    if (key == "received") return event->ingestion ? std::optional(Value::make_instant(*event->ingestion)) : std::nullopt;
    return std::nullopt;
}

std::string CwlAdapter::locator(NodeId node) const {
    std::vector<std::string> segments;
    for (std::optional<NodeId> at = node; at && *at != 0;) {
        const CwlNode* current = node_at(*at);
        if (current == nullptr) break;
        if (current->kind == CwlNodeKind::Entry) segments.push_back("entry[" + std::to_string(current->event + 1) + "]");
        else segments.push_back(current->name.value_or(std::string()));
        at = current->parent;
    }
    std::string out;
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) out += "/" + *it;
    return out.empty() ? "/" : out;
}

}  // namespace tolvo::cwlogs
