// What a saved website's nodes answer when read: a site's fields, a page's
// record fields with its text answering what the record lacks, the adapter's
// metadata, and bare values. The nodes of a page's text answer as its text.

#include "web/adapter.h"

namespace tolvo {

namespace {

std::optional<Value> text_or_none(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return Value::make_text(*text);
}

Value text_or_null(const std::optional<std::string>& text) { return text ? Value::make_text(*text) : Value::null(); }

Value text_list(const std::vector<std::string>& texts) {
    ValueList items;
    items.reserve(texts.size());
    for (const std::string& t : texts) items.push_back(Value::make_text(t));
    return Value::make_list(std::move(items));
}

Value whole(std::int64_t n) { return Value::make_int(n); }

bool carries_text(const PageRecord& record) { return record.kind == PageKind::Page || record.kind == PageKind::Category; }

std::string_view hierarchy_word(const SiteRecord& site) { return site.categories_hierarchy ? "categories" : "directories"; }

}  // namespace

std::optional<Value> WebAdapter::text_root_property(const PageRecord& record, std::string_view name) const {
    if (!carries_text(record)) return std::nullopt;
    PageText* text = page_text(record.id);
    if (text == nullptr) return std::nullopt;
    return text->model->property(TextModel::root_id, name);
}

std::optional<Value> WebAdapter::page_property(const PageRecord& p, std::string_view name) const {
    auto or_text = [&](std::optional<Value> value) { return value ? value : text_root_property(p, name); };
    if (name == "url" || name == "href") return or_text(text_or_none(p.url));
    if (name == "path") return Value::make_text(p.path);
    if (name == "title") return or_text(text_or_none(p.title));
    if (name == "category") return or_text(text_or_none(p.category));
    if (name == "description") return or_text(text_or_none(p.description));
    if (name == "categories") return text_list(p.categories);
    if (name == "tags") return text_list(p.tags);
    if (name == "modified") return or_text(p.modified);
    if (name == "published") return or_text(p.published);
    if (name == "depth") return whole(p.depth);
    if (name == "pagerank") return Value::make_float(p.pagerank);
    if (name == "redlinks") return whole(p.redlinks);
    if (name == "in_degree" || name == "in-degree") return whole(p.in_degree);
    if (name == "out_degree" || name == "out-degree") return whole(p.out_degree);
    if (name == "mutual_degree" || name == "mutual-degree") return whole(p.mutual_degree);
    if (name == "link" && p.kind == PageKind::Page)
        return Value::make_record(Record{RecordEntry{"title", text_or_null(p.title)}, RecordEntry{"href", text_or_null(p.url)},
                                         RecordEntry{"text", text_or_null(p.description)}});
    return text_root_property(p, name);
}

std::optional<Value> WebAdapter::property(NodeId id, std::string_view name) const {
    std::optional<WebNode> node = decode_node(id);
    if (!node) return std::nullopt;
    if (node->kind == WebNodeKind::Site) {
        const SiteRecord* s = site(node->site);
        if (s == nullptr) return std::nullopt;
        if (name == "host") return Value::make_text(s->host);
        if (name == "url" || name == "href") return Value::make_text(s->base_url);
        if (name == "snapshot") return text_or_none(s->snapshot);
        if (name == "pages") return whole(s->page_count);
        if (name == "links") return whole(s->link_count);
        return std::nullopt;
    }
    if (node->kind != WebNodeKind::Page) return std::nullopt;
    if (node->item > 0) {
        auto text = text_of(*node);
        if (!text) return std::nullopt;
        return text->first->model->property(text->second, name);
    }
    std::shared_ptr<const PageRecord> record = page_record(node->page);
    if (!record) return std::nullopt;
    return page_property(*record, name);
}

std::optional<Value> WebAdapter::metadata(NodeId id, std::string_view key) const {
    std::optional<WebNode> node = decode_node(id);
    if (!node) return std::nullopt;
    switch (node->kind) {
    case WebNodeKind::Root:
        if (key == "n-sites") return whole(static_cast<std::int64_t>(store_->sites().size()));
        if (key == "lowering") return Value::make_text(store_->lowering());
        return std::nullopt;
    case WebNodeKind::Sites:
    case WebNodeKind::Container: return std::nullopt;
    case WebNodeKind::Site: {
        const SiteRecord* s = site(node->site);
        if (s == nullptr) return std::nullopt;
        if (key == "base") return Value::make_text(s->base_url);
        if (key == "n-pages") return whole(s->page_count);
        if (key == "n-links") return whole(s->link_count);
        if (key == "hierarchy") return Value::make_text(hierarchy_word(*s));
        return std::nullopt;
    }
    case WebNodeKind::Page: break;
    }
    if (node->item > 0) {
        auto text = text_of(*node);
        if (!text) return std::nullopt;
        return text->first->model->metadata(text->second, key);
    }
    std::shared_ptr<const PageRecord> p = page_record(node->page);
    if (!p) return std::nullopt;
    if (key == "key") return whole(p->id);
    if (key == "path") return Value::make_text(p->path);
    if (key == "rank") return whole(p->tree_rank);
    if (key == "kind") return Value::make_text(page_kind_word(p->kind));
    if (key == "depth") return whole(p->depth);
    if (p->kind != PageKind::Page) return std::nullopt;
    PageText* text = page_text(p->id);
    if (text == nullptr) return std::nullopt;
    return text->model->metadata(TextModel::root_id, key);
}

std::optional<Value> WebAdapter::default_value(NodeId id) const {
    std::optional<WebNode> node = decode_node(id);
    if (!node || node->kind != WebNodeKind::Page) return std::nullopt;
    if (node->item > 0) {
        auto text = text_of(*node);
        if (!text) return std::nullopt;
        return text->first->model->default_value(text->second);
    }
    std::shared_ptr<const PageRecord> p = page_record(node->page);
    if (!p) return std::nullopt;
    if (carries_text(*p))
        if (PageText* text = page_text(p->id))
            if (std::optional<Value> value = text->model->default_value(TextModel::root_id)) return value;
    if (p->kind == PageKind::Page) return std::nullopt;
    return text_or_none(p->title);
}

std::vector<std::string_view> WebAdapter::property_metadata_keys(NodeId id) const {
    const WebIdFields f = web_id_fields(id);
    if (f.kind == 4 && f.item > 0 && f.payload < page_table_.size()) return {"level", "lang", "form"};
    return {};
}

}  // namespace tolvo
