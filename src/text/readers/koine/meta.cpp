// The document's metadata, read from the sims at its head: titles, authors,
// an abstract and its languages, up to the first section.
#include "core/text/white_space.h"
#include "text/readers/koine/converter.h"
#include "text/readers/koine/driver.h"

namespace tolvo {

using namespace vemra;

namespace {

// Sets the field to the normalised text unless an earlier text set it.
void keep_first(std::optional<std::string>& field, std::string_view text) {
    if (!field) field = normalize_space(text);
}

void add_languages(DocumentMeta& meta, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && text[end] != ',' && white_space_prefix(text.substr(end)) == 0) ++end;
        if (end > i) meta.set("languages", text.substr(i, end - i));
        if (end >= text.size()) break;
        const std::size_t blank = white_space_prefix(text.substr(end));
        i = end + (blank == 0 ? 1 : blank);
    }
}

void read_paragraph_sim(DocumentMeta& meta, const endo::SimSpan& sim, const SimTable& sims) {
    const std::string name = sim_canonical_name(sims, sim.sim);
    const std::string text = endo_plain_text(sim.grammata);
    if (name == "title") {
        meta.set("title", text);
        keep_first(meta.title, text);
    } else if (name == "author") {
        meta.set("author", text);
        keep_first(meta.author, text);
    } else if (name == "abstract") {
        meta.set("description", text);
        keep_first(meta.description, text);
    } else if (name == "languages") {
        add_languages(meta, text);
    }
}

}  // namespace

DocumentMeta koine_document_meta(const std::vector<ParaNode>& blocks, const SimTable& sims) {
    DocumentMeta meta;
    for (const ParaNode& block : blocks) {
        if (const auto* p = block.node.get_if<para::Paragraph>()) {
            if (p->content.size() == 1)
                if (const auto* sim = p->content.front().node.get_if<endo::SimSpan>())
                    read_paragraph_sim(meta, *sim, sims);
        } else if (const auto* sim = block.node.get_if<para::SimBlock>()) {
            if (sim_canonical_name(sims, sim->sim) != "abstract") break;
            std::string text;
            for (std::size_t i = 0; i < sim->grammata.size(); ++i) {
                if (i > 0) text += ' ';
                text += para_plain_text(sim->grammata[i]);
            }
            meta.set("description", text);
            if (!meta.description && !trim_white_space(text).empty()) meta.description = normalize_space(text);
        } else if (block.node.holds_alternative<para::StichoiBlock>()) {
            break;
        }
    }
    return meta;
}

}  // namespace tolvo
