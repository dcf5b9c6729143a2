// One prefix of a cloud bucket (Google Cloud Storage, S3, Azure Blob
// Storage) as a tree: the root stands for the target's prefix, its children
// are the sub-prefixes under the delimiter "/" and the objects directly
// under it. A prefix is listed when its children are first asked for and an
// object downloaded when its value is first asked for; both are kept for
// the adapter's life. A failed listing or download is the run's failure and
// the operation answers what it has; an object whose content is not UTF-8
// text has no value.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapter/adapter.h"
#include "files/objstore/request.h"
#include "files/objstore/target.h"

namespace tolvo::objstore {

struct ObjectNode {
    std::optional<NodeId> parent;
    std::optional<std::int64_t> size;
    std::string key;  // the object key, or the prefix less its final "/"
    std::optional<std::string> name;
    std::optional<std::string> updated;
    std::optional<std::vector<NodeId>> children;  // none until listed
    enum class Content : std::uint8_t { Unread, Text, NotText };
    Content content_state = Content::Unread;
    std::string content;
    bool is_object = false;
};

class ObjstoreAdapter final : public Adapter {
public:
    // Parses the target, reads its credentials and lists its root once as a
    // probe.
    static std::expected<ObjstoreAdapter, ObjstoreError> open(std::string_view target);

    NodeId root() const override;
    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    bool walks_for_references() const override;
    bool declares_references() const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;

    // "/" and the node's key after the target's prefix.
    std::string locator(NodeId node) const;

private:
    ObjstoreAdapter(Bucket bucket, std::string prefix);

    Bucket bucket_;
    std::string prefix_;
    mutable std::vector<ObjectNode> nodes_;
};

// The name shown for a key: the part after its last "/".
std::string name_of_key(std::string_view key);

}  // namespace tolvo::objstore
