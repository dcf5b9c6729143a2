#include "libs/vemra/import/fb2/context.h"

#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/tei/context.h"
#include "libs/vemra/import/xml/entities.h"
#include "libs/vemra/text/names.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra::fb2 {

VemraError fb2_depth_error() { return import_error(Importer::Fb2, "elements nested deeper than 64 levels"); }

ParaNode make_fb2_para_sim(std::string_view sim, std::vector<EndoNode> lemma, std::vector<ParaNode> grammata,
                           std::vector<EndoNode> hypograph, std::optional<std::string> onym) {
    para::SimBlock block;
    block.sim = std::string(sim);
    block.set_lemma(std::move(lemma));
    block.grammata = std::move(grammata);
    block.set_hypograph(std::move(hypograph));
    block.set_onym(std::move(onym));
    return ParaNode{std::move(block)};
}

ParaNode make_fb2_sim_paragraph(std::string_view sim, std::vector<EndoNode> run) {
    std::vector<EndoNode> content;
    content.push_back(EndoNode{endo::SimSpan{std::string(sim), std::move(run), {}, std::nullopt, 1}});
    return ParaNode{para::Paragraph{std::move(content)}};
}

std::optional<std::string> fb2_onym(std::string_view id) {
    if (id.empty()) return std::nullopt;
    if (is_name_token(id)) return std::string(id);
    std::string onym = "fb2";
    bool in_run = false;
    for (std::size_t i = 0; i < id.size();) {
        const std::size_t begin = i;
        const char32_t c = next_code_point(id, i);
        const bool alnum = is_alphabetic(c) || is_numeric(c);
        if (alnum && !in_run) onym += '-';
        if (alnum) onym.append(id, begin, i - begin);
        in_run = alnum;
    }
    if (onym.size() < 4) return std::nullopt;
    return onym;
}

std::optional<std::string_view> href_attr(const std::vector<XmlAttribute>& attrs) {
    for (const XmlAttribute& attr : attrs) {
        if (attr.name == "href" || attr.name.ends_with(":href")) return attr.value;
    }
    return std::nullopt;
}

std::pair<std::string, std::size_t> nested_element_text(Tokens tokens, std::size_t start, std::string_view name) {
    std::string text;
    std::size_t depth = 0;
    for (std::size_t i = start; i < tokens.size(); ++i) {
        if (const XmlText* t = tei::as_text(tokens[i])) {
            text += decode_xml_entities(t->text);
        } else if (const XmlOpen* open = tei::as_open(tokens[i])) {
            if (open->name == name && !open->self_closing) ++depth;
        } else if (is_close_named(tokens[i], name)) {
            if (depth == 0) return {std::move(text), i + 1};
            --depth;
        }
    }
    return {std::move(text), tokens.size()};
}

void join_fb2_runs(std::vector<EndoNode>& run, std::vector<EndoNode> more, std::string_view separator) {
    if (!run.empty() && !more.empty() && !separator.empty()) run.push_back(EndoNode{endo::Text{std::string(separator)}});
    append_endo_nodes(run, std::move(more));
}

void fb2_plain_text(const std::vector<EndoNode>& run, std::string& out) {
    for (const EndoNode& node : run) {
        if (const auto* text = node.node.get_if<endo::Text>()) {
            out += text->text;
        } else if (const auto* verbatim = node.node.get_if<endo::Verbatim>()) {
            out += verbatim->text;
        } else if (const auto* span = node.node.get_if<endo::SimSpan>()) {
            fb2_plain_text(span->grammata, out);
        } else if (const auto* diaphane = node.node.get_if<endo::Diaphane>()) {
            fb2_plain_text(diaphane->content, out);
        }
    }
}

}  // namespace tolvo::vemra::fb2
