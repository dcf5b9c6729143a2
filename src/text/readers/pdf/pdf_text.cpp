#include "text/readers/pdf/pdf_text.h"

#include "core/interrupt/interrupt.h"
#include "core/memory/free_elsewhere.h"
#include "core/value/text.h"
#include "text/readers/pdf/text_reader.h"

namespace tolvo {

namespace {

using PdfNodeKind = PdfTextNode::Kind;

}  // namespace

std::expected<PdfText, std::string> PdfText::open(std::string_view bytes) {
    PdfText text;
    std::string error;
    if (!tolvo_pdf_read_text(bytes.data(), bytes.size(), &text.nodes_, &error, &interrupt_requested)) {
        // A reading stopped late leaves many nodes, which the caller's Ctrl-C need not wait for.
        free_elsewhere(text.nodes_);
        return std::unexpected(std::move(error));
    }
    return text;
}

std::vector<NodeId> PdfText::children(NodeId node) const {
    const PdfTextNode* found = at(node);
    return found ? found->children : std::vector<NodeId>{};
}

std::optional<std::string> PdfText::name(NodeId node) const {
    const PdfTextNode* found = at(node);
    if (!found) return std::nullopt;
    switch (found->kind) {
    case PdfNodeKind::Root:
        return std::nullopt;
    case PdfNodeKind::Section:
        return "section";
    case PdfNodeKind::Page:
        return "page";
    case PdfNodeKind::Line:
        return "line";
    }
    return std::nullopt;
}

std::optional<NodeId> PdfText::parent(NodeId node) const {
    const PdfTextNode* found = at(node);
    if (!found || found->kind == PdfNodeKind::Root) return std::nullopt;
    return found->parent;
}

std::optional<Value> PdfText::property(NodeId node, std::string_view name) const {
    const PdfTextNode* found = at(node);
    if (!found) return std::nullopt;
    if (name == "text") return default_value(node);
    if (name == "lemma" && found->kind == PdfNodeKind::Section) return Value::make_text(found->text);
    if (name == "title" && found->kind == PdfNodeKind::Root && !found->text.empty())
        return Value::make_text(found->text);
    return std::nullopt;
}

// The texts of every line below the node, depth first, one per line.
std::optional<Value> PdfText::default_value(NodeId node) const {
    const PdfTextNode* found = at(node);
    if (!found) return std::nullopt;
    if (found->kind == PdfNodeKind::Line) return Value::make_text(found->text);
    std::string joined;
    bool any = false;
    std::vector<NodeId> stack(found->children.rbegin(), found->children.rend());
    while (!stack.empty()) {
        const PdfTextNode& next = nodes_[stack.back()];
        stack.pop_back();
        if (next.kind == PdfNodeKind::Line) {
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
    case PdfNodeKind::Root:
        return std::nullopt;
    case PdfNodeKind::Section:
        if (key == "level") return Value::make_int(found->level);
        return std::nullopt;
    case PdfNodeKind::Page:
        if (key == "page") return Value::make_int(found->page);
        return std::nullopt;
    case PdfNodeKind::Line:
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
    case PdfNodeKind::Root:
        return "/";
    case PdfNodeKind::Section:
        return "section '" + found->text + "'";
    case PdfNodeKind::Page:
        return "page " + std::to_string(found->page);
    case PdfNodeKind::Line:
        return "p" + std::to_string(found->page) + ":y" + format_float_plain(found->y);
    }
    return "/";
}

}  // namespace tolvo
