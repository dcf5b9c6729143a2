// One Firestore database as a tree: the root holds the root collections, a
// collection its documents, a document one node per field and then its
// subcollections, a map field its entries and an array field its elements.
// A node's children are listed the first time they are asked for and kept;
// a failed listing is recorded for the run and kept not, so the next run
// asks again. A reference field links to the document it names in the same
// database; a document is one node however it was reached.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/adapter/adapter.h"
#include "formats/json/value_tree.h"
#include "stores/firestore/target.h"
#include "stores/firestore/values.h"

namespace tolvo::firestore {

enum class FirestoreNodeKind : std::uint8_t { Root, Collection, Document, Field };

struct FirestoreNode {
    std::optional<NodeId> parent;  // none for the root and a document reached only by a reference
    std::optional<std::string> name;
    FirestoreNodeKind kind = FirestoreNodeKind::Root;
    std::string path;      // Collection, Document: below the documents root
    FirestoreValue value;  // Field
    std::optional<std::vector<NodeId>> children;
    std::optional<std::vector<NodeId>> field_nodes;  // Document: made once, kept across failed listings
};

class FirestoreAdapter final : public Adapter {
public:
    static std::expected<FirestoreAdapter, FirestoreError> open(std::string_view target);

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<Link> links(NodeId node) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;
    bool declares_references() const override { return true; }

    std::string locator(NodeId node) const;

    // One call to the service: the bearer token and the routing header set,
    // the reply read as JSON.
    std::expected<json::JsonValue, std::string> request(std::string_view method, const std::string& url,
                                                        const json::JsonValue* body) const;
    // The ids of the collections under a document path ("" for the root), every page.
    std::expected<std::vector<std::string>, FirestoreError> list_collection_ids(const std::string& parent) const;

private:
    FirestoreAdapter(FirestoreTarget target, std::string base, std::string token);

    NodeId add_node(FirestoreNode node) const;
    const FirestoreNode& node_at(NodeId node) const;
    // The URL of a path below the documents root, none for a "." or ".." segment.
    std::optional<std::string> documents_url(const std::string& path) const;
    std::optional<std::vector<NodeId>> list_documents(NodeId collection) const;
    std::optional<std::vector<NodeId>> document_children(NodeId document) const;
    std::vector<NodeId> field_children(NodeId field) const;
    std::vector<NodeId> collection_nodes(NodeId parent, const std::string& prefix,
                                         const std::vector<std::string>& ids) const;
    // The document's node, made or given its parent once the document is read.
    NodeId intern_document(const std::string& path, std::optional<NodeId> parent, FirestoreFields fields) const;
    // The node of the document a reference names, read when not met yet;
    // none for a reference into another database or a failed read.
    std::optional<NodeId> document_node(const FirestoreReference& reference) const;
    const FirestoreFields* fields_of(NodeId node) const;

    FirestoreTarget target_;
    std::string base_;  // the documents root's URL
    std::string token_;
    mutable std::vector<FirestoreNode> nodes_;
    mutable std::unordered_map<std::string, FirestoreFields> documents_;
    mutable std::unordered_map<std::string, NodeId> document_index_;
};

}  // namespace tolvo::firestore
