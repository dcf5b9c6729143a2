#include "web/adapter.h"

#include "text/readers/html/html_text.h"

namespace tolvo {

namespace {

constexpr std::uint64_t kPayloadMask = 0xFFFFFFFFull << 20;
constexpr std::uint32_t kItemMask = (1u << 20) - 1;
constexpr std::uint32_t kContainerCount = 3;

}  // namespace

WebIdFields web_id_fields(NodeId id) {
    return WebIdFields{static_cast<std::uint32_t>(id >> 52), static_cast<std::uint32_t>((id & kPayloadMask) >> 20),
                       static_cast<std::uint32_t>(id & kItemMask)};
}

WebAdapter WebAdapter::open(std::unique_ptr<PageStore> store, std::size_t record_bound) {
    return WebAdapter(std::move(store), record_bound);
}

NodeId WebAdapter::encode_node(const WebNode& node) const {
    const auto kind = static_cast<std::uint64_t>(node.kind) << 52;
    switch (node.kind) {
    case WebNodeKind::Root: return 0;
    case WebNodeKind::Sites: return kind;
    case WebNodeKind::Site: return kind | ((static_cast<std::uint64_t>(node.site) << 20) & kPayloadMask);
    case WebNodeKind::Container:
        return kind | (((std::uint64_t{node.site} * 4 + static_cast<std::uint64_t>(node.container)) << 20) & kPayloadMask);
    case WebNodeKind::Page: {
        auto [at, added] = page_positions_.try_emplace(node.page, static_cast<std::uint32_t>(page_table_.size()));
        if (added) page_table_.push_back(node.page);
        return kind | ((static_cast<std::uint64_t>(at->second) << 20) & kPayloadMask) | (node.item & kItemMask);
    }
    }
    return 0;
}

std::optional<WebNode> WebAdapter::decode_node(NodeId id) const {
    const WebIdFields f = web_id_fields(id);
    WebNode node;
    switch (f.kind) {
    case 0: return id == 0 ? std::optional(node) : std::nullopt;
    case 1: node.kind = WebNodeKind::Sites; return node;
    case 2: node.kind = WebNodeKind::Site; node.site = f.payload; return node;
    case 3:
        if ((f.payload & 3) >= kContainerCount) return std::nullopt;
        node.kind = WebNodeKind::Container;
        node.site = f.payload >> 2;
        node.container = static_cast<PageContainer>(f.payload & 3);
        return node;
    case 4:
        if (f.payload >= page_table_.size()) return std::nullopt;
        node.kind = WebNodeKind::Page;
        node.page = page_table_[f.payload];
        node.item = f.item;
        return node;
    default: return std::nullopt;
    }
}

NodeId WebAdapter::page_node(std::int64_t page, std::uint32_t item) const {
    WebNode node;
    node.kind = WebNodeKind::Page;
    node.page = page;
    node.item = item;
    return encode_node(node);
}

const SiteRecord* WebAdapter::site(std::uint32_t id) const {
    for (const SiteRecord& s : store_->sites())
        if (s.id == id) return &s;
    return nullptr;
}

std::shared_ptr<const PageRecord> WebAdapter::page_record(std::int64_t id) const {
    if (auto hit = records_.find(id); hit != records_.end()) return hit->second;
    std::optional<PageRecord> record = store_->page_record(id);
    if (!record) return nullptr;
    auto shared = std::make_shared<const PageRecord>(std::move(*record));
    if (records_.size() >= record_bound_) records_.clear();
    records_.emplace(id, shared);
    return shared;
}

void WebAdapter::prefetch_records(const std::vector<std::int64_t>& ids, std::size_t least) const {
    std::vector<std::int64_t> missing;
    for (std::int64_t id : ids)
        if (!records_.contains(id)) missing.push_back(id);
    if (missing.empty() || missing.size() < least) return;
    for (std::size_t start = 0; start < missing.size(); start += kWebPrefetchChunk) {
        const std::size_t end = std::min(missing.size(), start + kWebPrefetchChunk);
        std::vector<PageRecord> fetched =
            store_->page_records(std::vector<std::int64_t>(missing.begin() + static_cast<std::ptrdiff_t>(start),
                                                           missing.begin() + static_cast<std::ptrdiff_t>(end)));
        if (records_.size() + fetched.size() > record_bound_) records_.clear();
        for (PageRecord& record : fetched) {
            const std::int64_t id = record.id;
            records_[id] = std::make_shared<const PageRecord>(std::move(record));
        }
    }
}

WebAdapter::PageText* WebAdapter::page_text(std::int64_t id) const {
    if (auto hit = texts_.find(id); hit != texts_.end()) return hit->second.get();
    std::optional<std::string> html = store_->page_html(id);
    if (!html) return nullptr;
    auto model = std::make_shared<TextModel>(read_html_text(*html));
    if (std::shared_ptr<const PageRecord> record = page_record(id)) {
        if (record->url) model->set_base_url(*record->url);
        model->set_source_name(record->path);
    }
    auto text = std::make_unique<PageText>();
    text->model = std::move(model);
    return texts_.emplace(id, std::move(text)).first->second.get();
}

std::optional<NodeId> WebAdapter::text_node(std::int64_t page, PageText& text, NodeId t) const {
    if (t == TextModel::root_id) return page_node(page);
    auto [at, added] = text.item_of.try_emplace(t, static_cast<std::uint32_t>(text.items.size() + 1));
    if (added) {
        // Items are 20 bits wide: a text with more nodes than that shows the first ones only.
        if (text.items.size() + 1 > kItemMask) {
            text.item_of.erase(at);
            return std::nullopt;
        }
        text.items.push_back(t);
    }
    return page_node(page, at->second);
}

std::optional<std::pair<WebAdapter::PageText*, NodeId>> WebAdapter::text_of(const WebNode& node) const {
    if (node.kind != WebNodeKind::Page) return std::nullopt;
    PageText* text = page_text(node.page);
    if (text == nullptr) return std::nullopt;
    if (node.item == 0) return std::pair{text, TextModel::root_id};
    if (node.item > text->items.size()) return std::nullopt;
    return std::pair{text, text->items[node.item - 1]};
}

std::vector<NodeId> WebAdapter::text_children(std::int64_t page, PageText& text, NodeId t) const {
    std::vector<NodeId> out;
    for (NodeId child : text.model->children(t))
        if (std::optional<NodeId> id = text_node(page, text, child)) out.push_back(*id);
    return out;
}

std::vector<NodeId> WebAdapter::child_pages(std::uint32_t site, PageContainer container,
                                            std::optional<std::int64_t> parent, std::uint32_t depth) const {
    std::vector<std::int64_t> ids = store_->children(site, container, parent);
    prefetch_records(ids);
    std::vector<NodeId> out;
    // A child one level below its parent, as the tree order has it, and readable: a store whose
    // parents form a cycle, or a row that cannot be read, shows fewer pages rather than an endless tree.
    for (std::int64_t id : ids)
        if (std::shared_ptr<const PageRecord> child = page_record(id); child && child->depth == depth + 1)
            out.push_back(page_node(id));
    return out;
}

std::vector<NodeId> WebAdapter::page_children(const PageRecord& record) const {
    std::vector<NodeId> out;
    if (record.kind != PageKind::Page) out = child_pages(record.site_id, record.container, record.id, record.depth);
    if (record.kind == PageKind::Page || record.kind == PageKind::Category)
        if (PageText* text = page_text(record.id)) {
            std::vector<NodeId> blocks = text_children(record.id, *text, TextModel::root_id);
            out.insert(out.end(), blocks.begin(), blocks.end());
        }
    return out;
}

std::vector<NodeId> WebAdapter::children(NodeId id) const {
    std::optional<WebNode> node = decode_node(id);
    if (!node) return {};
    std::vector<NodeId> out;
    switch (node->kind) {
    case WebNodeKind::Root: out.push_back(encode_node(WebNode{WebNodeKind::Sites})); break;
    case WebNodeKind::Sites:
        for (const SiteRecord& s : store_->sites()) out.push_back(encode_node(WebNode{WebNodeKind::Site, s.id}));
        break;
    case WebNodeKind::Site:
        for (std::uint32_t c = 0; c < kContainerCount; ++c)
            out.push_back(encode_node(WebNode{WebNodeKind::Container, node->site, static_cast<PageContainer>(c)}));
        break;
    case WebNodeKind::Container:
        out = child_pages(node->site, node->container, std::nullopt, 0);
        break;
    case WebNodeKind::Page:
        if (node->item == 0) {
            if (std::shared_ptr<const PageRecord> record = page_record(node->page)) out = page_children(*record);
        } else if (auto text = text_of(*node)) {
            out = text_children(node->page, *text->first, text->second);
        }
        break;
    }
    return out;
}

std::optional<std::string> WebAdapter::name(NodeId id) const {
    std::optional<WebNode> node = decode_node(id);
    if (!node) return std::nullopt;
    switch (node->kind) {
    case WebNodeKind::Root: return std::nullopt;
    case WebNodeKind::Sites: return std::string("sites");
    case WebNodeKind::Site: {
        const SiteRecord* s = site(node->site);
        return s != nullptr ? s->host : std::string();
    }
    case WebNodeKind::Container: return std::string(container_word(node->container));
    case WebNodeKind::Page:
        if (node->item == 0) {
            std::shared_ptr<const PageRecord> record = page_record(node->page);
            if (!record) return std::nullopt;
            return record->name;
        }
        if (auto text = text_of(*node)) return text->first->model->name(text->second);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<NodeId> WebAdapter::parent(NodeId id) const {
    std::optional<WebNode> node = decode_node(id);
    if (!node) return std::nullopt;
    switch (node->kind) {
    case WebNodeKind::Root: return std::nullopt;
    case WebNodeKind::Sites: return NodeId{0};
    case WebNodeKind::Site: return encode_node(WebNode{WebNodeKind::Sites});
    case WebNodeKind::Container: return encode_node(WebNode{WebNodeKind::Site, node->site});
    case WebNodeKind::Page:
        if (node->item == 0) {
            std::shared_ptr<const PageRecord> record = page_record(node->page);
            if (!record) return std::nullopt;
            if (record->parent_id) return page_node(*record->parent_id);
            return encode_node(WebNode{WebNodeKind::Container, record->site_id, record->container});
        }
        if (auto text = text_of(*node)) {
            std::optional<NodeId> up = text->first->model->parent(text->second);
            if (!up) return std::nullopt;
            return text_node(node->page, *text->first, *up);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

bool WebAdapter::contains(NodeId node) const { return node == 0 || Adapter::contains(node); }

std::string WebAdapter::locator(NodeId id) const {
    std::optional<WebNode> node = decode_node(id);
    if (!node || node->kind == WebNodeKind::Root) return "/";
    auto site_part = [this](std::uint32_t s) {
        const SiteRecord* record = site(s);
        return "/sites/" + (record != nullptr ? record->host : std::string());
    };
    switch (node->kind) {
    case WebNodeKind::Root: return "/";
    case WebNodeKind::Sites: return "/sites";
    case WebNodeKind::Site: return site_part(node->site);
    case WebNodeKind::Container: return site_part(node->site) + "/" + std::string(container_word(node->container));
    case WebNodeKind::Page: {
        std::shared_ptr<const PageRecord> record = page_record(node->page);
        if (!record) return "/?" + std::to_string(node->page);
        std::string out = site_part(record->site_id) + "/" + std::string(container_word(record->container)) + "/" + record->path;
        if (node->item == 0) return out;
        if (auto text = text_of(*node)) out += "!" + text->first->model->text_node_path(text->second);
        return out;
    }
    }
    return "/";
}

std::optional<NodeId> WebAdapter::node_at_locator(std::string_view address) const {
    std::optional<std::int64_t> page = store_->page_by_url(address);
    if (!page) return std::nullopt;
    const std::size_t hash = address.find('#');
    if (hash == std::string_view::npos || hash + 1 == address.size()) return page_node(*page);
    PageText* text = page_text(*page);
    if (text == nullptr) return page_node(*page);
    std::optional<NodeId> anchor = text->model->node_at_pointer(TextModel::root_id, address.substr(hash + 1));
    if (!anchor) return page_node(*page);
    return text_node(*page, *text, *anchor).value_or(page_node(*page));
}

}  // namespace tolvo
