// What a node with a commit id says of its commit, and what an entry says of
// its object: properties, metadata, the text of a blob, the parent links and
// the node's identity for provenance.
#include <algorithm>

#include "core/io/read_file.h"
#include "exec/run/frame.h"
#include "forges/git/adapter.h"

namespace tolvo::git {

namespace {

constexpr std::string_view kParent = "parent";

Instant author_instant(const CommitRecord& record) { return Instant{record.author_time, 0, record.author_offset}; }

ValueList texts(const std::vector<std::string>& items) {
    ValueList out;
    out.reserve(items.size());
    for (const std::string& item : items) out.push_back(Value::make_text(item));
    return out;
}

// The field of its record each property (or metadata field) of a commit reads; the others read
// none of them.
constexpr std::pair<std::string_view, CommitFields> kPropertyFields[] = {
    {"date", kDateField},       {"tree", kTreeField},         {"email", kEmailField},
    {"author", kAuthorField},   {"parent", kParentsField},    {"subject", kSubjectField},
    {"committer", kCommitterField}, {"n-parents", kParentsField},
};

CommitFields property_fields(std::string_view key) {
    for (const auto& [name, fields] : kPropertyFields)
        if (name == key) return fields;
    return 0;
}

// The properties a listing's records answer by themselves, each a value for every commit but a
// root commit's parent; "n-parents" is metadata, which a property read of it gives way to.
bool is_listed_property(std::string_view key) {
    return key == "hash" || (key != "n-parents" && (property_fields(key) & kListedCommitFields) != 0);
}


std::optional<Value> listed_commit_value(const std::string& id, const CommitRecord& record, std::string_view key) {
    if (key == "date") return Value::make_instant(author_instant(record));
    if (key == "tree") return Value::make_text(record.tree);
    if (key == "hash") return Value::make_text(id);
    if (key == "email") return Value::make_text(record.author_email);
    if (key == "author") return Value::make_text(record.author);
    if (key == "parent") {
        if (record.parents.empty()) return std::nullopt;
        return Value::make_text(record.parents.front());
    }
    if (key == "subject") return Value::make_text(record.subject);
    if (key == "committer") return Value::make_text(record.committer);
    return std::nullopt;
}

}  // namespace

CommitFields commit_fields_read_by(std::span<const std::string> properties) {
    CommitFields fields = 0;
    for (const std::string& property : properties) fields |= property_fields(property);
    return fields;
}

std::optional<Value> GitAdapter::property(NodeId node, std::string_view key) const {
    const CommitRecord* record = record_with(node, property_fields(key));
    if (record == nullptr) return std::nullopt;
    // Nothing below grows the node table.
    const std::string* id = commit_id_at(node);
    if (key != "message" && key != "changed") return listed_commit_value(*id, *record, key);
    if (key == "message") {
        const std::string* message = repo_.commit_message(*id);
        if (message == nullptr) return std::nullopt;
        return Value::make_text(*message);
    }
    return make_list_value(texts(repo_.changed_paths(*id)));
}

StreamedRows GitAdapter::stream_properties(NodeId node, const StepRequest& request,
                                           std::span<const std::string_view> names, std::span<Value* const> places,
                                           const RowReceiver& row) const {
    // Only the first listing of a repository that holds no commit yet: every record handed over
    // is then the one its node keeps.
    if (node != kCommitsNode || request.name || request.descendants || request.joined || request.leading ||
        !request.tests.empty() || names.empty() || names.size() != places.size() || listed_children(node) != nullptr ||
        !repo_.holds_no_commits() || !commit_ids_.empty() || unindexed_.first != unindexed_.second)
        return StreamedRows::Declined;
    CommitFields fields = 0;
    for (const std::string_view name : names) {
        if (!is_listed_property(name)) return StreamedRows::Declined;
        fields |= property_fields(name);
    }
    // A commit whose record did not parse is read as the walk reads it, alone, once git has
    // finished; its row and those after it wait for that.
    std::size_t handed = 0;
    bool waiting = false;
    const Repository::OnListed on_listed = [&](const std::string& id, const CommitRecord* record) {
        if (waiting || record == nullptr) {
            waiting = true;
            return;
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::optional<Value> value = listed_commit_value(id, *record, names[i]);
            *places[i] = value ? std::move(*value) : Value();
        }
        row.row();
        ++handed;
    };
    const std::vector<const std::string*>* history = repo_.stream_commits(fields, on_listed);
    if (history == nullptr) return StreamedRows::Failed;
    std::vector<NodeId> ids = history_nodes(history->size());
    for (std::size_t at = handed; at < ids.size(); ++at) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!property_into(ids[at], names[i], *places[i])) *places[i] = Value();
        row.row();
    }
    keep_children(kCommitsNode, std::move(ids));
    return StreamedRows::Read;
}

std::optional<Value> GitAdapter::metadata(NodeId node, std::string_view key) const {
    if (const std::string* id = commit_id_at(node)) {
        if (key == "tags") return make_list_value(texts(repo_.tags_of(*id)));
        if (key == "short") return Value::make_text(id->substr(0, 7));
        if (key == "n-tags") return Value::make_int(static_cast<std::int64_t>(repo_.tags_of(*id).size()));
        if (key == "n-parents") {
            const CommitRecord* record = record_with(node, kParentsField);
            if (record == nullptr) return std::nullopt;
            return Value::make_int(static_cast<std::int64_t>(record->parents.size()));
        }
        if (key == "n-changed") return Value::make_int(static_cast<std::int64_t>(repo_.changed_paths(*id).size()));
        return std::nullopt;
    }
    const GitNode* found = node_at(node);
    if (found == nullptr || found->kind != GitNodeKind::Entry) return std::nullopt;
    if (key == "type") return Value::make_text(found->type());
    if (key == "mode") return Value::make_text(found->mode());
    if (key == "hash") return Value::make_text(found->oid());
    if (key == "size") {
        const std::string oid(found->oid());
        const std::optional<std::uint64_t> size = repo_.object_size(oid);
        if (!size) return std::nullopt;
        return bytes_quantity(static_cast<std::int64_t>(std::min<std::uint64_t>(*size, INT64_MAX)));
    }
    return std::nullopt;
}

std::vector<std::string_view> GitAdapter::property_metadata_keys(NodeId) const {
    return {"short", "hash", "n-parents", "n-changed", "tags", "n-tags", "type", "mode", "size"};
}

// A blob's text, decoded as the target says, read up to the size cap that
// every source has.
std::optional<Value> GitAdapter::default_value(NodeId node) const {
    const GitNode* found = node_at(node);
    if (found == nullptr || found->kind != GitNodeKind::Entry || found->type() != "blob") return std::nullopt;
    const std::string oid(found->oid());
    const std::uint64_t cap = source_size_cap();
    BlobRead blob = repo_.blob_bytes(oid, cap);
    if (blob.over_cap) {
        record_run_error("git: " + locator(node) + ": " +
                         FileReadError{FileReadError::Kind::TooLarge, 0, cap, {}}.message());
        return std::nullopt;
    }
    if (!blob.bytes) return std::nullopt;
    std::expected<DecodedSource, SourceDecodeError> text = decode_owned_source_text(decode_, oid, std::move(*blob.bytes));
    if (!text) return std::nullopt;
    return Value::make_text(std::move(text->text));
}

std::vector<Link> GitAdapter::links(NodeId node) const {
    const CommitRecord* record = parents_record(node);
    if (record == nullptr) return {};
    // Copied: interning the parents grows the node table.
    const std::vector<std::string> parents = record->parents;
    std::vector<Link> out;
    for (const std::string& parent : parents) out.push_back(Link{std::string(kParent), intern_commit(parent)});
    return out;
}

std::vector<std::string> GitAdapter::children_of(const std::string& id) const {
    // The children index needs the whole history, read once by its listing.
    children(kCommitsNode);
    return repo_.children_of(id);
}

std::vector<Link> GitAdapter::backlinks(NodeId node) const {
    const std::optional<std::string> id = commit_id_of(node);
    if (!id) return {};
    std::vector<Link> out;
    for (const std::string& child : children_of(*id)) out.push_back(Link{std::string(kParent), intern_commit(child)});
    return out;
}

std::optional<std::vector<NodeId>> GitAdapter::referrers(NodeId target, std::optional<std::string_view> property,
                                                         std::optional<std::string_view> label) const {
    const std::optional<std::string> id = commit_id_of(target);
    if (!id) return std::nullopt;
    if ((property && *property != kParent) || (label && *label != kParent)) return std::vector<NodeId>{};
    std::vector<NodeId> out;
    for (const std::string& child : children_of(*id)) out.push_back(intern_commit(child));
    return out;
}

std::optional<NodeId> GitAdapter::resolve(NodeId node, std::string_view property,
                                          std::optional<std::string_view>) const {
    if (property != kParent) return std::nullopt;
    const CommitRecord* record = parents_record(node);
    if (record == nullptr || record->parents.empty()) return std::nullopt;
    const std::string first = record->parents.front();
    return intern_commit(first);
}

std::optional<std::string> GitAdapter::reference_property(NodeId node) const {
    if (commit_id_at(node) == nullptr) return std::nullopt;
    return std::string(kParent);
}

std::optional<bool> GitAdapter::reference_presence(NodeId node, NodeId) const {
    if (!reference_property(node)) return std::nullopt;
    return true;
}

std::vector<std::string> GitAdapter::reference_properties(NodeId node, NodeId) const {
    if (!reference_property(node)) return {};
    return {std::string(kParent)};
}

void GitAdapter::prefetch_properties(std::span<const NodeId> nodes, std::span<const std::string> properties) const {
    const auto wants = [&properties](std::initializer_list<std::string_view> names) {
        return std::any_of(properties.begin(), properties.end(), [names](const std::string& name) {
            return std::find(names.begin(), names.end(), name) != names.end();
        });
    };
    const bool wants_changed = wants({"changed", "n-changed"});
    const bool wants_message = wants({"message"});
    if (!wants_changed && !wants_message) return;
    // The ids the nodes name, which stay where they are while git runs.
    std::vector<const std::string*> ids;
    for (const NodeId node : nodes)
        if (const std::string* id = commit_id_at(node)) ids.push_back(id);
    if (wants_changed) repo_.prefetch_changed(ids);
    if (wants_message) repo_.prefetch_messages(ids);
}

// The repository as source; the author time of the commit the node is, or
// was listed under, as its instant.
NodeIdentity GitAdapter::node_identity(NodeId node) const {
    NodeIdentity identity;
    identity.source = repo_.dir();
    std::optional<NodeId> at = node_at(node) ? std::optional<NodeId>(node) : std::nullopt;
    while (at && commit_id_at(*at) == nullptr) at = parent(*at);
    if (!at) return identity;
    if (const CommitRecord* record = record_with(*at, kDateField)) {
        identity.instant = author_instant(*record);
        identity.instant_from = kInstantFromNode;
    }
    return identity;
}

}  // namespace tolvo::git
