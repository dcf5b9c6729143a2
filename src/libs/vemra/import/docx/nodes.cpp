// The node builders of the DOCX importer, the plain text of inline nodes,
// the key and bookmark slugs, and the merging append of formatted text.
#include <utility>

#include "libs/vemra/import/docx/context.h"
#include "libs/vemra/text/names.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra::docx {

EndoNode text_node(std::string text) { return EndoNode{endo::Text{std::move(text)}}; }

EndoNode make_monosim(std::string_view sim, std::string parameter) {
    return EndoNode{endo::Monosim{std::string(sim), std::move(parameter), {}, std::nullopt}};
}

ParaNode plain_paragraph(std::vector<EndoNode> nodes) { return ParaNode{para::Paragraph{std::move(nodes)}}; }

ParaNode docx_sim_paragraph(std::string_view sim, std::vector<EndoNode> nodes) {
    return plain_paragraph({EndoNode{endo::SimSpan{std::string(sim), std::move(nodes), {}, std::nullopt, 1}}});
}

ParaNode docx_para_sim(std::string_view sim, std::vector<ParaNode> children, bool mirrored) {
    para::SimBlock block;
    block.bracket_matching = mirrored ? 1 : 0;
    block.sim = std::string(sim);
    block.grammata = std::move(children);
    return ParaNode{std::move(block)};
}

namespace {

void append_plain_text(const std::vector<EndoNode>& nodes, std::string& out) {
    for (const EndoNode& node : nodes) {
        if (const auto* text = node.node.get_if<endo::Text>()) {
            out += text->text;
        } else if (const auto* verbatim = node.node.get_if<endo::Verbatim>()) {
            out += verbatim->text;
        } else if (const auto* sim = node.node.get_if<endo::SimSpan>()) {
            append_plain_text(sim->grammata, out);
        } else if (const auto* span = node.node.get_if<endo::Diaphane>()) {
            append_plain_text(span->content, out);
        }
    }
}

}  // namespace

std::string inline_plain_text(const std::vector<EndoNode>& nodes) {
    std::string out;
    append_plain_text(nodes, out);
    return out;
}

std::string citation_key_slug(std::string_view raw) {
    std::string out;
    bool gap = false;
    for (std::size_t i = 0; i < raw.size();) {
        const char32_t c = next_code_point(raw, i);
        if (!is_alnum_char(c)) {
            gap = !out.empty();
            continue;
        }
        if (gap) out.push_back('-');
        gap = false;
        append_utf8(out, static_cast<std::uint32_t>(c));
    }
    return out;
}

std::optional<std::string> bookmark_onym(std::string_view name) {
    std::string slug = citation_key_slug(name);
    if (!is_name_token(slug)) return std::nullopt;
    return slug;
}

namespace {

std::string_view emphasis_symbol(ShownFlags flags) {
    if (flags.bold && flags.italic) return "*/";
    return flags.bold ? "*" : "/";
}

void append_text(std::vector<EndoNode>& nodes, std::string_view text) {
    if (!nodes.empty()) {
        if (auto* last = nodes.back().node.get_if<endo::Text>()) {
            last->text += text;
            return;
        }
    }
    nodes.push_back(text_node(std::string(text)));
}

}  // namespace

void push_shown_text(std::vector<EndoNode>& nodes, ShownFlags flags, std::string_view text) {
    if (flags.code) {
        nodes.push_back(EndoNode{endo::Verbatim{std::string(text), {}, std::nullopt}});
        return;
    }
    if (!flags.bold && !flags.italic) {
        append_text(nodes, text);
        return;
    }
    const std::string_view symbol = emphasis_symbol(flags);
    if (!nodes.empty()) {
        if (auto* last = nodes.back().node.get_if<endo::SimSpan>(); last != nullptr && last->sim == symbol) {
            append_text(last->grammata, text);
            return;
        }
    }
    nodes.push_back(EndoNode{endo::SimSpan{std::string(symbol), {text_node(std::string(text))}, {}, std::nullopt, 1}});
}

}  // namespace tolvo::vemra::docx
