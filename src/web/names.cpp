// Names and traits of a saved website's nodes, and the children a named step
// selects. One rule serves both: a step selects the children that answer to
// its name, so a page found by a step is always a page that has the name.

#include <algorithm>

#include "core/text/ascii_case.h"
#include "text/model/records.h"
#include "web/adapter.h"

namespace tolvo {

namespace {

constexpr std::string_view kFlagWords[] = {"noindex", "hiddencat", "disambiguation"};

bool is_flag_word(std::string_view word) {
    for (std::string_view flag : kFlagWords)
        if (word == flag) return true;
    return false;
}

// The name without a ".html" or ".htm" ending in any ASCII case; none without one.
std::optional<std::string_view> html_stem(std::string_view name) {
    for (std::string_view ending : {std::string_view(".html"), std::string_view(".htm")}) {
        if (name.size() >= ending.size() && ascii_lower(name.substr(name.size() - ending.size())) == ending)
            return name.substr(0, name.size() - ending.size());
    }
    return std::nullopt;
}

}  // namespace

bool WebAdapter::has_name(NodeId id, std::string_view wanted) const {
    std::optional<WebNode> node = decode_node(id);
    if (!node) return false;
    if (node->kind != WebNodeKind::Page || node->item > 0) {
        std::optional<std::string> n = name(id);
        return n && *n == wanted;
    }
    std::shared_ptr<const PageRecord> p = page_record(node->page);
    if (!p) return false;
    // A kind word names pages by their kind alone.
    if (kind_from_word(wanted)) return page_kind_word(p->kind) == wanted;
    if (p->name == wanted) return true;
    if (p->kind == PageKind::Page)
        if (std::optional<std::string_view> stem = html_stem(p->name); stem && *stem == wanted) return true;
    return p->title && *p->title == wanted;
}

std::vector<NodeId> WebAdapter::children_named(NodeId id, std::string_view wanted) const {
    std::vector<NodeId> out;
    for (NodeId child : children(id))
        if (has_name(child, wanted)) out.push_back(child);
    return out;
}

std::vector<std::string> WebAdapter::traits(NodeId id) const {
    std::optional<WebNode> node = decode_node(id);
    if (!node) return {};
    if (node->kind == WebNodeKind::Site) return {"site"};
    if (node->kind != WebNodeKind::Page) return {};
    if (node->item > 0) {
        auto text = text_of(*node);
        if (!text) return {};
        return text->first->model->traits(text->second);
    }
    std::shared_ptr<const PageRecord> p = page_record(node->page);
    if (!p) return {};
    std::vector<std::string> out{std::string(page_kind_word(p->kind))};
    if (p->kind == PageKind::Category) {
        for (const std::string& tag : p->tags)
            if (is_flag_word(tag)) out.push_back(tag);
        return out;
    }
    if (p->kind != PageKind::Page) return out;
    if (p->category) out.push_back("category:" + slugify(*p->category));
    for (const std::string& tag : p->tags) {
        out.push_back("tag:" + slugify(tag));
        if (is_flag_word(tag)) out.push_back(tag);
    }
    if (p->in_degree == 0) out.push_back("orphan");
    if (PageText* text = page_text(p->id))
        for (std::string& trait : text->model->traits(TextModel::root_id))
            if (std::find(out.begin(), out.end(), trait) == out.end()) out.push_back(std::move(trait));
    return out;
}

bool WebAdapter::has_trait(NodeId id, std::string_view trait) const {
    std::optional<WebNode> node = decode_node(id);
    if (!node) return false;
    if (node->kind != WebNodeKind::Page || node->item > 0) return Adapter::has_trait(id, trait);
    std::shared_ptr<const PageRecord> p = page_record(node->page);
    if (!p) return false;
    if (trait == page_kind_word(p->kind)) return true;
    if (p->kind == PageKind::Category) {
        if (!is_flag_word(trait)) return false;
        return std::find(p->tags.begin(), p->tags.end(), trait) != p->tags.end();
    }
    if (p->kind != PageKind::Page) return false;
    if (trait.starts_with("tag:")) {
        for (const std::string& tag : p->tags)
            if (slugify(tag) == trait.substr(4)) return true;
        return false;
    }
    if (trait.starts_with("category:")) return p->category && slugify(*p->category) == trait.substr(9);
    if (is_flag_word(trait)) return std::find(p->tags.begin(), p->tags.end(), trait) != p->tags.end();
    if (trait == "orphan") return p->in_degree == 0;
    PageText* text = page_text(p->id);
    if (text == nullptr) return false;
    for (const std::string& t : text->model->traits(TextModel::root_id))
        if (t == trait) return true;
    return false;
}

}  // namespace tolvo
