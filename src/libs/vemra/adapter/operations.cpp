// What a vemra tree answers: every operation reads the arena and the maps
// built at opening, and none fails or changes anything.
#include <array>

#include "core/text/white_space.h"
#include "libs/vemra/adapter/adapter.h"

namespace tolvo::vemra {
namespace {

struct KindWords {
    const char* context;  // nullptr when the kind has none
    const char* kind;
};

constexpr std::array<KindWords, 20> kKindWords{{
    {nullptr, nullptr},
    {"block", "para"},
    {"block", "paragraph"},
    {"block", "stichoi"},
    {nullptr, "strophe"},
    {nullptr, "stichos"},
    {"inline", "endo"},
    {"mono", "mono"},
    {"inline", "deixis"},
    {nullptr, "diaphane"},
    {nullptr, "verbatim"},
    {"block", "englossis"},
    {"block", "enmedia"},
    {"block", "anaphor"},
    {nullptr, "axioma"},
    {nullptr, "axioma-ref"},
    {"inline", "anchor"},
    {"inline", "milestone"},
    {nullptr, "lemma"},
    {nullptr, "hypograph"},
}};

std::optional<Value> text_value(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return Value::make_text(*text);
}

bool is_root_or_englossis(const VemraNode& node) {
    return node.kind == VemraNodeKind::Root || node.kind == VemraNodeKind::Englossis;
}

std::optional<std::string> owned(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return std::string(*text);
}

}  // namespace

std::optional<std::string_view> VemraNode::name() const {
    if (sim) return sim->name;
    const char* word = kKindWords[static_cast<std::size_t>(kind)].kind;
    if (word == nullptr) return std::nullopt;
    return word;
}

std::vector<NodeId> VemraAdapter::children(NodeId node) const {
    const VemraNode* n = at(node);
    return n ? nodes_.children(node) : std::vector<NodeId>{};
}

std::optional<std::string> VemraAdapter::name(NodeId node) const {
    const VemraNode* n = at(node);
    return n ? owned(n->name()) : std::nullopt;
}

std::optional<NodeId> VemraAdapter::parent(NodeId node) const {
    const VemraNode* n = at(node);
    return n ? n->up() : std::nullopt;
}

std::vector<std::string> VemraAdapter::traits(NodeId node) const {
    const VemraNode* n = at(node);
    if (n == nullptr) return {};
    std::vector<std::string> out;
    const KindWords& words = kKindWords[static_cast<std::size_t>(n->kind)];
    if (words.context) out.emplace_back(words.context);
    if (words.kind) out.emplace_back(words.kind);
    if (n->more().reference) {
        out.emplace_back("ref");
        if (!n->more().reference->resolved && n->more().reference->expects_target) out.emplace_back("dangling");
    }
    if (n->more().onym || n->kind == VemraNodeKind::Milestone) out.emplace_back("target");
    if (!noted_nodes_.empty() && noted_nodes_.contains(node)) {
        out.emplace_back("note");
        out.emplace_back("noted");
    }
    if (n->sim && n->sim->autonym) out.emplace_back("autonym");
    out.insert(out.end(), n->more().genoses.begin(), n->more().genoses.end());
    return out;
}

// The node's text without its lemma line at the start, its hypograph line
// at the end and trailing white space.
std::string VemraAdapter::grammata_text(const VemraNode& node) const {
    std::string_view text = node.text();
    if (node.more().lemma && !node.more().lemma->empty() && text.starts_with(*node.more().lemma)) {
        text.remove_prefix(node.more().lemma->size());
        if (text.starts_with('\n')) text.remove_prefix(1);
    }
    if (node.more().hypograph && !node.more().hypograph->empty() && text.ends_with(*node.more().hypograph)) {
        text.remove_suffix(node.more().hypograph->size());
        if (text.ends_with('\n')) text.remove_suffix(1);
    }
    return std::string(trim_trailing_white_space(text));
}

std::optional<Value> VemraAdapter::property(NodeId node, std::string_view name) const {
    const VemraNode* n = at(node);
    if (n == nullptr) return std::nullopt;
    if (name == "ord" || name == "taxis") {
        if (!n->more().taxis) return std::nullopt;
        return Value::make_int(static_cast<std::int64_t>(*n->more().taxis));
    }
    if (name == "sim") return text_value(owned(n->name()));
    if (name == "onym") return text_value(n->more().onym);
    if (name == "text") return Value::make_text(n->text());
    if (name == "body" || name == "grammata") {
        std::string body = grammata_text(*n);
        if (body.empty()) return std::nullopt;
        return Value::make_text(std::move(body));
    }
    if (name == "lemma" || name == "title") return text_value(n->more().lemma);
    if (name == "param") return text_value(n->more().param);
    if (name == "value") return text_value(n->more().value);
    if (name == "symbol") return n->sim ? std::optional<Value>(Value::make_text(n->sim->symbol)) : std::nullopt;
    if (name == "target") {
        if (!n->more().reference) return std::nullopt;
        return Value::make_text(n->more().reference->target_text);
    }
    if (name == "scheme") return text_value(n->more().scheme);
    if (name == "genoses") {
        ValueList items;
        for (const std::string& g : n->more().genoses) items.push_back(Value::make_text(g));
        return make_list_value(std::move(items));
    }
    if (name == "dialect") {
        if (n->kind == VemraNodeKind::Root) return Value::make_text(dialektos_);
        if (n->kind == VemraNodeKind::Englossis) return text_value(n->more().param);
        return std::nullopt;
    }
    if (name == "hypograph" || name == "attribution") return text_value(n->more().hypograph);
    return std::nullopt;
}

bool VemraAdapter::walks_for_references() const { return true; }

bool VemraAdapter::declares_references() const { return true; }

std::vector<NodeId> VemraAdapter::children_named(NodeId node, std::string_view name) const {
    std::vector<NodeId> out;
    const VemraNode* n = at(node);
    if (n == nullptr) return out;
    for (std::uint32_t child = n->first_child; child != 0; child = nodes_[child].next_sibling) {
        if (nodes_[child].name() == name) out.push_back(child);
    }
    return out;
}

bool VemraAdapter::has_name(NodeId node, std::string_view name) const {
    const VemraNode* n = at(node);
    return n != nullptr && n->name() == name;
}

bool VemraAdapter::has_trait(NodeId node, std::string_view trait) const {
    for (const std::string& t : traits(node)) {
        if (t == trait) return true;
    }
    return false;
}

std::optional<Value> VemraAdapter::default_value(NodeId node) const {
    const VemraNode* n = at(node);
    if (n == nullptr) return std::nullopt;
    if (n->more().reference) {
        if (!n->more().reference->resolved) return Value::make_text(n->more().reference->target_text);
        const VemraNode& target = nodes_[n->more().reference->target];
        return Value::make_text(target.more().lemma ? std::string_view(*target.more().lemma) : target.text());
    }
    if (n->kind == VemraNodeKind::Mono) return text_value(n->more().param);
    return Value::make_text(n->text());
}

std::optional<Value> VemraAdapter::metadata(NodeId node, std::string_view key) const {
    const VemraNode* n = at(node);
    if (n == nullptr) return std::nullopt;
    const SimSummary* sim = n->sim;
    if (key == "form") return sim ? text_value(sim->form) : std::nullopt;
    if (key == "lang") {
        if (n->kind != VemraNodeKind::Verbatim || n->more().genoses.empty()) return std::nullopt;
        return Value::make_text(n->more().genoses.front());
    }
    if (key == "media" || key == "sha256") {
        if (n->kind != VemraNodeKind::Enmedia) return std::nullopt;
        return text_value(key == "media" ? n->more().param : n->more().value);
    }
    if (key == "dialect") {
        if (!is_root_or_englossis(*n)) return std::nullopt;
        return n->kind == VemraNodeKind::Root ? Value::make_text(dialektos_) : text_value(n->more().param);
    }
    if (key == "keyword") return sim ? text_value(sim->parameter) : std::nullopt;
    if (key == "resolved") {
        if (!n->more().reference) return std::nullopt;
        return Value::make_bool(n->more().reference->resolved);
    }
    if (key == "long-desc") return sim ? text_value(sim->long_description) : std::nullopt;
    if (key == "short-desc") return sim ? text_value(sim->short_description) : std::nullopt;
    if (key == "dialect-version") return n->kind == VemraNodeKind::Root ? text_value(version_) : std::nullopt;
    if (key == "bracket-matching") {
        if (sim == nullptr || sim->bracket_matching > 1) return std::nullopt;
        return Value::make_bool(sim->bracket_matching == 1);
    }
    return std::nullopt;
}

std::vector<Link> VemraAdapter::links(NodeId node) const {
    const VemraNode* n = at(node);
    if (n == nullptr || !n->more().reference || !n->more().reference->resolved) return {};
    return {Link{n->more().reference->label, n->more().reference->target}};
}

std::vector<Link> VemraAdapter::backlinks(NodeId node) const {
    auto it = backlink_index_.find(node);
    return it == backlink_index_.end() ? std::vector<Link>{} : it->second;
}

std::optional<NodeId> VemraAdapter::resolve(NodeId node, std::string_view property,
                                            std::optional<std::string_view> label) const {
    const VemraNode* n = at(node);
    if (n == nullptr) return std::nullopt;
    std::optional<NodeId> candidate;
    auto indexed = [&](const std::optional<std::string>& text) -> std::optional<NodeId> {
        if (!text) return std::nullopt;
        auto it = onym_index_.find(*text);
        if (it == onym_index_.end()) return std::nullopt;
        return it->second;
    };
    if (property == "onym") {
        candidate = indexed(n->more().onym);
    } else if (property == "param" || property == "target") {
        candidate = n->more().reference && n->more().reference->resolved ? std::optional<NodeId>(n->more().reference->target) : indexed(n->more().param);
    }
    if (!candidate || !label) return candidate;
    if (nodes_[*candidate].name() == *label) return candidate;
    return std::nullopt;
}

std::string VemraAdapter::locator(NodeId node) const {
    std::vector<std::string> segments;
    for (const VemraNode* n = at(node); n != nullptr; n = n->up() ? at(*n->up()) : nullptr) {
        std::optional<std::string_view> name = n->name();
        if (!name) continue;
        std::string segment(*name);
        if (n->more().onym) {
            segment += "(" + *n->more().onym + ")";
        } else if (n->up()) {
            std::size_t same = 0;
            std::size_t position = 0;
            for (std::uint32_t sibling = nodes_[n->parent].first_child; sibling != 0;
                 sibling = nodes_[sibling].next_sibling) {
                if (nodes_[sibling].name() != name) continue;
                ++same;
                if (&nodes_[sibling] == n) position = same;
            }
            if (same >= 2) segment += "[" + std::to_string(position) + "]";
        }
        segments.push_back(std::move(segment));
    }
    std::string out;
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) out += "/" + *it;
    return out.empty() ? "/" : out;
}

}  // namespace tolvo::vemra
