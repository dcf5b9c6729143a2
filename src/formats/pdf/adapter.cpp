#include "formats/pdf/adapter.h"

#include "formats/pdf/object_reader.h"

namespace tolvo {

namespace {

const Value* first_entry(const PropertyList& entries, std::string_view key) {
    for (const auto& [name, value] : entries)
        if (name == key) return &value;
    return nullptr;
}

}  // namespace

std::expected<PdfAdapter, std::string> PdfAdapter::open(std::string_view bytes) {
    PdfAdapter adapter;
    std::string error;
    if (!tolvo_pdf_read_objects(bytes.data(), bytes.size(), &adapter.nodes_, &error))
        return std::unexpected(std::move(error));
    adapter.index_backlinks();
    return adapter;
}

std::vector<NodeId> PdfAdapter::children(NodeId node) const {
    const PdfNode* n = at(node);
    return n ? n->children : std::vector<NodeId>{};
}

std::optional<std::string> PdfAdapter::name(NodeId node) const {
    const PdfNode* n = at(node);
    return n ? n->name : std::nullopt;
}

std::optional<NodeId> PdfAdapter::parent(NodeId node) const {
    const PdfNode* n = at(node);
    return n ? n->parent : std::nullopt;
}

std::optional<Value> PdfAdapter::property(NodeId node, std::string_view name) const {
    const PdfNode* n = at(node);
    const Value* value = n ? first_entry(n->properties, name) : nullptr;
    if (!value) return std::nullopt;
    return *value;
}

std::optional<Value> PdfAdapter::default_value(NodeId node) const {
    const PdfNode* n = at(node);
    return n ? n->value : std::nullopt;
}

std::optional<Value> PdfAdapter::metadata(NodeId node, std::string_view key) const {
    const PdfNode* n = at(node);
    const Value* value = n ? first_entry(n->metadata, key) : nullptr;
    if (!value) return std::nullopt;
    return *value;
}

std::vector<Link> PdfAdapter::links(NodeId node) const {
    const PdfNode* n = at(node);
    return n ? n->links : std::vector<Link>{};
}

std::vector<Link> PdfAdapter::backlinks(NodeId node) const {
    return node < backlinks_.size() ? backlinks_[node] : std::vector<Link>{};
}

void PdfAdapter::index_backlinks() {
    backlinks_.assign(nodes_.size(), {});
    for (NodeId source = 0; source < nodes_.size(); ++source)
        for (const Link& link : nodes_[source].links) backlinks_[link.node].push_back(Link{link.label, source});
}

std::string PdfAdapter::locator(NodeId node) const {
    std::vector<std::string> steps;
    for (const PdfNode* n = at(node); n && n->parent; n = at(*n->parent)) {
        std::string step = n->name.value_or("");
        const Value* id = first_entry(n->properties, "id");
        if (id && id->is_text()) step += "(" + std::string(id->as_text()) + ")";
        steps.push_back(std::move(step));
    }
    if (steps.empty()) return "/";
    std::string out;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) out += "/" + *step;
    return out;
}

}  // namespace tolvo
