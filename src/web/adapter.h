// A saved website as one tree: the root, "sites", one node per site, its
// containers "pages", "categories" and "tags", their pages nested by parent
// page, and below a page the nodes of its text. Written once over the page
// store contract.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/adapter/adapter.h"
#include "text/model/model.h"
#include "web/store.h"

namespace tolvo {

enum class WebNodeKind : std::uint8_t { Root = 0, Sites = 1, Site = 2, Container = 3, Page = 4 };

// What a node id stands for: its kind, the site and container, or the store
// page and an item (0 the page itself, k > 0 an entry of the page's table of
// text nodes).
struct WebNode {
    WebNodeKind kind = WebNodeKind::Root;
    std::uint32_t site = 0;
    PageContainer container = PageContainer::Pages;
    std::int64_t page = 0;
    std::uint32_t item = 0;
};

// An id's fields: the kind (bits 52 to 55), the payload (bits 20 to 51) and the item (bits 0 to 19).
struct WebIdFields {
    std::uint32_t kind = 0;
    std::uint32_t payload = 0;
    std::uint32_t item = 0;
};
WebIdFields web_id_fields(NodeId id);

class WebAdapter final : public Adapter {
public:
    // `record_bound`: the records cached before the cache is emptied whole.
    static WebAdapter open(std::unique_ptr<PageStore> store, std::size_t record_bound = 500000);

    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    bool has_trait(NodeId node, std::string_view trait) const override;
    bool has_name(NodeId node, std::string_view name) const override;
    std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
    // The pages of the kind a kind word names below a node, from the store's tree order.
    std::optional<std::vector<Candidate>> descendants_named(NodeId node, std::string_view name) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<std::string_view> property_metadata_keys(NodeId node) const override;
    std::optional<NodeId> node_at_locator(std::string_view locator) const override;
    bool contains(NodeId node) const override;
    bool is_plain_property(NodeId node, std::string_view property) const override;
    NodeIdentity node_identity(NodeId node) const override;
    std::optional<NodeId> node_at_pointer(NodeId node, std::string_view pointer) const override;

    // Links: a page's links, categories, tags and redirect, and their inverses; a
    // node of a page's text keeps its text's own links and references.
    std::vector<Link> links(NodeId node) const override;
    std::vector<Link> backlinks(NodeId node) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;
    std::optional<ExternalReference> resolve_all(NodeId node, std::string_view property,
                                                 std::optional<std::string_view> label) const override;
    std::optional<std::string> reference_property(NodeId node) const override;

    std::string locator(NodeId node) const;

    // A page's record, through the bounded record cache.
    std::shared_ptr<const PageRecord> page_record(std::int64_t id) const;
    // Fills the record cache in chunks when at least `least` ids are missing from it.
    void prefetch_records(const std::vector<std::int64_t>& ids, std::size_t least = 2) const;
    // The only maker of node ids; a page gets its position in the page table on first use.
    NodeId encode_node(const WebNode& node) const;
    // The node an id stands for; none for a page position never issued.
    std::optional<WebNode> decode_node(NodeId id) const;
    std::size_t cached_records() const { return records_.size(); }

private:
    // A page's text: the model and the text nodes issued so far, an item each.
    struct PageText {
        std::shared_ptr<const TextModel> model;
        std::vector<NodeId> items;
        std::unordered_map<NodeId, std::uint32_t> item_of;
    };
    WebAdapter(std::unique_ptr<PageStore> store, std::size_t record_bound)
        : store_(std::move(store)), record_bound_(record_bound) {}
    const SiteRecord* site(std::uint32_t id) const;
    PageText* page_text(std::int64_t id) const;
    // The page's node for a node of its text: the page itself for the text's root.
    std::optional<NodeId> text_node(std::int64_t page, PageText& text, NodeId t) const;
    // The page text and the text-model node a page-area node stands for.
    std::optional<std::pair<PageText*, NodeId>> text_of(const WebNode& node) const;
    NodeId page_node(std::int64_t page, std::uint32_t item = 0) const;
    std::vector<NodeId> text_children(std::int64_t page, PageText& text, NodeId t) const;
    std::vector<NodeId> page_children(const PageRecord& record) const;
    std::optional<Value> page_property(const PageRecord& record, std::string_view name) const;
    std::optional<Value> text_root_property(const PageRecord& record, std::string_view name) const;
    std::vector<Link> page_links(const PageRecord& record) const;
    std::vector<Link> page_backlinks(const PageRecord& record) const;
    std::vector<Link> text_links(const WebNode& node, bool back) const;
    std::vector<NodeId> child_pages(std::uint32_t site, PageContainer container, std::optional<std::int64_t> parent,
                                    std::uint32_t depth) const;

    std::unique_ptr<PageStore> store_;
    std::size_t record_bound_;
    mutable std::vector<std::int64_t> page_table_;
    mutable std::unordered_map<std::int64_t, std::uint32_t> page_positions_;
    mutable std::unordered_map<std::int64_t, std::unique_ptr<PageText>> texts_;
    mutable std::unordered_map<std::int64_t, std::shared_ptr<const PageRecord>> records_;
    mutable std::unordered_map<std::int64_t, std::vector<Link>> links_;
    mutable std::unordered_map<std::int64_t, std::vector<Link>> backlinks_;
};

// The most records one bulk read asks for; the pages whose links are kept.
inline constexpr std::size_t kWebPrefetchChunk = 2000;
inline constexpr std::size_t kWebLinkCacheBound = 100000;

}  // namespace tolvo
