// The text tree of a document read with the object reader: its lines in reading order, under
// its outline's sections when it has an outline, else under its pages.

#include <memory>

#include "core/interrupt/interrupt.h"
#include "core/memory/free_elsewhere.h"
#include "formats/pdf/qpdf/guarded_read.h"
#include "formats/pdf/qpdf/load.h"
#include "formats/pdf/qpdf/object_streams.h"
#include "text/readers/pdf/qpdf/extract.h"
#include "text/readers/pdf/qpdf/outline.h"
#include "text/readers/pdf/text_reader.h"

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
    InterruptTicker ticker;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (ticker.tick()) return;
        if (k == 0 || lines[k].page != lines[k - 1].page)
            page = add_node(nodes, PdfTextNode{Kind::Page, 0, {}, {}, 0, 0, lines[k].page, 0});
        add_line(nodes, page, lines[k]);
    }
}

std::expected<void, std::string> read_text(std::string_view bytes, std::vector<PdfTextNode>& nodes) {
    // The reader holds every object it has read: one stopped by Ctrl-C is destroyed elsewhere,
    // which took longer than the reading's own stop. Nothing it destroys reads `bytes`.
    auto reader = std::make_unique<QPDF>();
    auto stopped = [&] {
        free_elsewhere(reader);
        return std::unexpected(std::string(kInterruptedText));
    };
    if (std::expected<void, std::string> loaded = pdf::load_document(*reader, bytes); !loaded)
        return std::unexpected(std::move(loaded.error()));
    pdftext::PdfPages lines = pdftext::extract_pdf_lines(*reader);
    if (interrupt_requested()) return stopped();
    pdftext::PageMap pages;
    std::uint32_t number = 0;
    for (QPDFObjectHandle page : reader->getAllPages()) pages.emplace(pdf::object_key(page.getObjGen()), ++number);
    std::vector<OutlineEntry> entries = pdftext::outline_entries(*reader, pages);

    nodes.push_back(PdfTextNode{});
    nodes[0].text = pdftext::document_title(*reader);
    if (entries.empty()) {
        page_form(nodes, lines.lines);
    } else {
        outline_form(nodes, lines, entries);
    }
    if (interrupt_requested()) {
        free_elsewhere(lines.lines);
        return stopped();
    }
    return {};
}

}  // namespace

}  // namespace tolvo

// No exception of the object reader leaves here.
extern "C" __attribute__((visibility("default"))) bool tolvo_pdf_read_text(const char* bytes, std::size_t size,
                                                                           std::vector<tolvo::PdfTextNode>* nodes,
                                                                           std::string* error,
                                                                           bool (*interrupted)()) {
    auto read = [&] {
        return tolvo::pdf::guarded_read([&] { return tolvo::read_text(std::string_view(bytes, size), *nodes); },
                                        error);
    };
    // Linked into the caller's own program (as a fuzz target is), the caller's watch is this one's
    // already: a watch that asked it would ask itself without end.
    if (interrupted == &tolvo::interrupt_requested) return read();
    // The readers here ask the watch of this library, which asks the caller's.
    tolvo::InterruptWatch watch(
        [](void* ask) { return ask != nullptr && (*static_cast<bool (**)()>(ask))(); },
        interrupted != nullptr ? static_cast<void*>(&interrupted) : nullptr);
    return read();
}
