// Verse divisions: a title, strophes cut into lines at "br", an attribution.
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/html/convert.h"

namespace tolvo::vemra::html {
namespace {

// The marker is a node kind this importer never emits otherwise, so no
// text of the input can pass for it.
constexpr std::string_view kLineBreak{"\0br", 3};

VemraError unsupported_content() { return html_import_error("unsupported content inside a verse"); }

// The nodes cut at their line breaks, at any depth: a sim that holds a break
// is cut into one copy per piece, each over the nodes of its own line, so
// no marker is left inside it. Sims nest no deeper than the inline
// converter allowed, which bounds the recursion.
void split_lines(std::vector<EndoNode> nodes, std::vector<Stichos>& lines) {
    for (EndoNode& node : nodes) {
        if (is_verse_line_break(node)) {
            lines.emplace_back();
            continue;
        }
        auto* sim = node.node.get_if<endo::SimSpan>();
        if (!sim) {
            lines.back().push_back(std::move(node));
            continue;
        }
        std::vector<Stichos> pieces(1);
        split_lines(std::move(sim->grammata), pieces);
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            if (k > 0) lines.emplace_back();
            if (pieces.size() > 1 && pieces[k].empty()) continue;
            endo::SimSpan piece = *sim;
            piece.grammata = std::move(pieces[k]);
            lines.back().push_back(EndoNode{std::move(piece)});
        }
    }
}

bool is_blank_line(const Stichos& line) {
    for (const EndoNode& node : line) {
        const auto* text = node.node.get_if<endo::Text>();
        if (!text || !trim_white_space(text->text).empty()) return false;
    }
    return true;
}

Strophe strophe_lines(std::vector<EndoNode> content) {
    Strophe lines(1);
    split_lines(std::move(content), lines);
    for (Stichos& line : lines) {
        auto* text = line.empty() ? nullptr : line.front().node.get_if<endo::Text>();
        if (!text) continue;
        text->text.erase(0, text->text.find_first_not_of('\n'));
        if (text->text.empty()) line.erase(line.begin());
    }
    if (is_blank_line(lines.back())) lines.pop_back();
    return lines;
}

}  // namespace

EndoNode verse_line_break() { return EndoNode{endo::AxiomaRef{std::string(kLineBreak), 0}}; }

bool is_verse_line_break(const EndoNode& node) {
    const auto* marker = node.node.get_if<endo::AxiomaRef>();
    return marker && marker->onym == kLineBreak;
}

Result<BlockAt> html_verse(Tokens tokens, std::size_t start, TaxisSlot taxis, Genoses params) {
    para::StichoiBlock verse;
    verse.sim = "~";
    verse.taxis = taxis;
    verse.genoses = std::move(params);
    for (std::size_t i = start; i < tokens.size();) {
        const XmlToken& token = tokens[i];
        if (const auto* text = std::get_if<XmlText>(&token)) {
            if (!trim_white_space(text->text).empty()) return std::unexpected(unsupported_content());
            ++i;
            continue;
        }
        if (const auto* close = std::get_if<XmlClose>(&token)) {
            if (close->name != "div") return std::unexpected(unsupported_content());
            return BlockAt{ParaNode{std::move(verse)}, i + 1};
        }
        const XmlOpen& open = std::get<XmlOpen>(token);
        if (open.name != "p") return std::unexpected(unsupported_content());
        const Genoses words = class_words(open);
        const std::string_view kind = words.empty() ? std::string_view{} : std::string_view(words.front());
        if (kind != "verse-title" && kind != "verse-attribution" && kind != "strophe") {
            return std::unexpected(html_import_error("unsupported paragraph inside a verse"));
        }
        auto content = html_inline(tokens, i + 1, "p", kind == "strophe");
        if (!content) return std::unexpected(std::move(content.error()));
        if (kind == "verse-title") {
            verse.lemma = std::move(content->nodes);
        } else if (kind == "verse-attribution") {
            verse.hypograph = std::move(content->nodes);
        } else {
            verse.strophes.push_back(strophe_lines(std::move(content->nodes)));
        }
        i = content->next;
    }
    return std::unexpected(html_import_error("unterminated verse division"));
}

}  // namespace tolvo::vemra::html
