// What a leaf answers of its own file: its text under the target's label,
// how its document was decoded, and the identity of a node inside it.
#include "exec/run/identities.h"
#include "open/compose/reading.h"
#include "open/compose/routing.h"

namespace tolvo {

namespace {

constexpr std::string_view kEncodingKey = "encoding";
constexpr std::string_view kReplacedKey = "replaced";

}  // namespace

std::optional<Value> ComposeAdapter::default_value(NodeId node) const {
    const Routed routed = route(*this, node);
    if (routed) return routed.doc().default_value(routed.inner);
    // Only an explicit label changes how a leaf's file reads.
    if (!decode_options.label || !path_hook || !host_->children(node).empty()) return host_->default_value(node);
    const std::optional<std::string> path = path_hook(node);
    if (!path) return host_->default_value(node);
    GraftFileRead file = read_graft_file(*path);
    if (file.status != GraftFileRead::Status::Read) return host_->default_value(node);
    const std::optional<std::string> name = host_->name(node);
    std::expected<DecodedSource, SourceDecodeError> decoded =
        decode_owned_source_text(decode_options, name.value_or(std::string()), std::move(file.bytes));
    if (!decoded) return std::nullopt;
    return Value::make_text(std::move(decoded->text));
}

std::optional<ComposeAdapter::Encoding> ComposeAdapter::encoding_of(std::uint32_t graft_number,
                                                                    NodeId host_node) const {
    if (auto found = graft_encodings_.find(graft_number); found != graft_encodings_.end()) return found->second;
    const std::optional<std::string> path = path_hook ? path_hook(host_node) : std::nullopt;
    if (!path) return std::nullopt;
    GraftFileRead file = read_graft_file(*path);
    if (file.status != GraftFileRead::Status::Read) return std::nullopt;
    const std::optional<std::string> name = host_->name(host_node);
    std::expected<DecodedSource, SourceDecodeError> decoded =
        decode_owned_source_text(decode_options, name.value_or(std::string()), std::move(file.bytes));
    if (!decoded) return std::nullopt;
    Encoding encoding{std::move(decoded->encoding), decoded->replaced};
    return graft_encodings_.emplace(graft_number, std::move(encoding)).first->second;
}

std::optional<Value> ComposeAdapter::metadata(NodeId node, std::string_view key) const {
    const Routed routed = route(*this, node);
    if (routed) return routed.doc().metadata(routed.inner, key);
    if (std::optional<Value> own = host_->metadata(node, key)) return own;
    const std::optional<std::uint32_t> held = graft_of(node);
    if (!held) return std::nullopt;
    if (key == kEncodingKey || key == kReplacedKey) {
        if (std::optional<Encoding> encoding = encoding_of(*held, node)) {
            if (key == kEncodingKey) return Value::make_text(std::move(encoding->name));
            return Value::make_int(static_cast<std::int64_t>(encoding->replaced));
        }
    }
    const GraftedDocument& document = graft(*held);
    return document.document->metadata(document.root, key);
}

std::vector<std::string_view> ComposeAdapter::property_metadata_keys(NodeId node) const {
    const Routed routed = route(*this, node);
    return routed ? routed.doc().property_metadata_keys(routed.inner) : host_->property_metadata_keys(node);
}

namespace {

// The container's part of a grafted node's identity: the holding leaf's,
// with the node's path inside the document, and the leaf's time marked as
// its source's.
NodeIdentity container_identity(const Adapter& host, const Routed& routed) {
    NodeIdentity container = host.node_identity(routed.document->host_node);
    container.path = node_path(routed.doc(), routed.inner);
    if (container.instant) container.instant_from = kInstantFromSource;
    return container;
}

}  // namespace

NodeIdentity ComposeAdapter::node_identity(NodeId node) const {
    const Routed routed = route(*this, node);
    if (!routed) return host_->node_identity(node);
    return merge_identities(routed.doc().node_identity(routed.inner), container_identity(*host_, routed));
}

std::pair<std::vector<NodeIdentity>, std::uint32_t> ComposeAdapter::node_identities(NodeId node) const {
    const Routed routed = route(*this, node);
    if (!routed) return host_->node_identities(node);
    auto [identities, elided] = routed.doc().node_identities(routed.inner);
    NodeIdentityList list =
        identity_list_with(NodeIdentityList{std::move(identities), elided}, container_identity(*host_, routed));
    return {std::move(list.identities), list.elided};
}

}  // namespace tolvo
