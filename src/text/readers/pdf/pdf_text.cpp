#include "text/readers/pdf/pdf_text.h"

#include <exception>

#include "core/value/text.h"
#include "formats/pdf/load.h"
#include "formats/pdf/object_streams.h"
#include "text/readers/pdf/extract.h"
#include "text/readers/pdf/outline.h"

namespace tolvo {

namespace {

using pdftext::OutlineEntry;
using pdftext::PdfLine;
using Kind = PdfTextNode::Kind;

NodeId add_node(std::vector<PdfTextNode>& nodes, PdfTextNode node) {
    const NodeId id = nodes.size();
    nodes[node.parent].children.push_back(id);
    nodes.push_back(std::move(node));
    return id;
}

void add_line(std::vector<PdfTextNode>& nodes, NodeId parent, PdfLine& line) {
    add_node(nodes, PdfTextNode{Kind::Line, parent, {}, std::move(line.text), line.x, line.y, line.page, 0});
}

// Whether the line comes at or after the entry's destination; on a page
// with columns, a line of a later region does, and one of the
// destination's own region from its top down.
bool stops_for(const PdfLine& line, const OutlineEntry& entry, const pdftext::PdfPages& pages) {
    if (line.page > entry.page) return true;
    if (!entry.top) return line.page >= entry.page;
    if (line.page != entry.page) return false;
    const auto layout = pages.layouts.find(line.page);
    if (layout == pages.layouts.end()) return line.y <= *entry.top;
    const std::uint32_t region = pdftext::region_at(layout->second, entry.left, *entry.top);
    return line.region > region || (line.region == region && line.y <= *entry.top);
}

void outline_form(std::vector<PdfTextNode>& nodes, pdftext::PdfPages& pages, std::vector<OutlineEntry>& entries) {
    std::vector<PdfLine>& lines = pages.lines;
    std::size_t cursor = 0;
    auto take = [&](NodeId parent, const OutlineEntry* until) {
        while (cursor < lines.size() && !(until && stops_for(lines[cursor], *until, pages)))
            add_line(nodes, parent, lines[cursor++]);
    };
    take(0, &entries.front());
    std::vector<std::pair<std::uint8_t, NodeId>> levels;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        OutlineEntry& entry = entries[k];
        while (!levels.empty() && levels.back().first >= entry.level) levels.pop_back();
        const NodeId parent = levels.empty() ? 0 : levels.back().second;
        const NodeId section =
            add_node(nodes, PdfTextNode{Kind::Section, parent, {}, std::move(entry.title), 0, 0, 0, entry.level});
        levels.emplace_back(entry.level, section);
        take(section, k + 1 < entries.size() ? &entries[k + 1] : nullptr);
    }
}

void page_form(std::vector<PdfTextNode>& nodes, std::vector<PdfLine>& lines) {
    NodeId page = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k == 0 || lines[k].page != lines[k - 1].page)
            page = add_node(nodes, PdfTextNode{Kind::Page, 0, {}, {}, 0, 0, lines[k].page, 0});
        add_line(nodes, page, lines[k]);
    }
}

std::expected<PdfText, std::string> read_text(std::string_view bytes) {
    QPDF reader;
    if (std::expected<void, std::string> loaded = pdf::load_document(reader, bytes); !loaded)
        return std::unexpected(std::move(loaded.error()));
    pdftext::PdfPages lines = pdftext::extract_pdf_lines(reader);
    pdftext::PageMap pages;
    std::uint32_t number = 0;
    for (QPDFObjectHandle page : reader.getAllPages()) pages.emplace(pdf::object_key(page.getObjGen()), ++number);
    std::vector<OutlineEntry> entries = pdftext::outline_entries(reader, pages);

    PdfText text;
    std::vector<PdfTextNode>& nodes = text.nodes();
    nodes.push_back(PdfTextNode{});
    if (entries.empty()) {
        page_form(nodes, lines.lines);
    } else {
        outline_form(nodes, lines, entries);
    }
    return text;
}

}  // namespace

// The object reader reports every failure as an exception; none leaves here.
std::expected<PdfText, std::string> PdfText::open(std::string_view bytes) {
    try {
        return read_text(bytes);
    } catch (const std::exception& error) {
        return std::unexpected(std::string("not a PDF: ") + error.what());
    } catch (...) {
        return std::unexpected(std::string("not a PDF: the object reader failed"));
    }
}

std::vector<NodeId> PdfText::children(NodeId node) const {
    const PdfTextNode* found = at(node);
    return found ? found->children : std::vector<NodeId>{};
}

std::optional<std::string> PdfText::name(NodeId node) const {
    const PdfTextNode* found = at(node);
    if (!found) return std::nullopt;
    switch (found->kind) {
    case Kind::Root:
        return std::nullopt;
    case Kind::Section:
        return "section";
    case Kind::Page:
        return "page";
    case Kind::Line:
        return "line";
    }
    return std::nullopt;
}

std::optional<NodeId> PdfText::parent(NodeId node) const {
    const PdfTextNode* found = at(node);
    if (!found || found->kind == Kind::Root) return std::nullopt;
    return found->parent;
}

std::optional<Value> PdfText::property(NodeId node, std::string_view name) const {
    const PdfTextNode* found = at(node);
    if (!found) return std::nullopt;
    if (name == "text") return default_value(node);
    if (name == "lemma" && found->kind == Kind::Section) return Value::make_text(found->text);
    return std::nullopt;
}

// The texts of every line below the node, depth first, one per line.
std::optional<Value> PdfText::default_value(NodeId node) const {
    const PdfTextNode* found = at(node);
    if (!found) return std::nullopt;
    if (found->kind == Kind::Line) return Value::make_text(found->text);
    std::string joined;
    bool any = false;
    std::vector<NodeId> stack(found->children.rbegin(), found->children.rend());
    while (!stack.empty()) {
        const PdfTextNode& next = nodes_[stack.back()];
        stack.pop_back();
        if (next.kind == Kind::Line) {
            if (any) joined.push_back('\n');
            joined += next.text;
            any = true;
        }
        stack.insert(stack.end(), next.children.rbegin(), next.children.rend());
    }
    if (!any) return std::nullopt;
    return Value::make_text(std::move(joined));
}

std::optional<Value> PdfText::metadata(NodeId node, std::string_view key) const {
    const PdfTextNode* found = at(node);
    if (!found) return std::nullopt;
    switch (found->kind) {
    case Kind::Root:
        return std::nullopt;
    case Kind::Section:
        if (key == "level") return Value::make_int(found->level);
        return std::nullopt;
    case Kind::Page:
        if (key == "page") return Value::make_int(found->page);
        return std::nullopt;
    case Kind::Line:
        if (key == "x") return Value::make_float(found->x);
        if (key == "y") return Value::make_float(found->y);
        if (key == "page") return Value::make_int(found->page);
        return std::nullopt;
    }
    return std::nullopt;
}

std::string PdfText::locator(NodeId node) const {
    const PdfTextNode* found = at(node);
    if (!found) return "/";
    switch (found->kind) {
    case Kind::Root:
        return "/";
    case Kind::Section:
        return "section '" + found->text + "'";
    case Kind::Page:
        return "page " + std::to_string(found->page);
    case Kind::Line:
        return "p" + std::to_string(found->page) + ":y" + format_float_plain(found->y);
    }
    return "/";
}

}  // namespace tolvo
