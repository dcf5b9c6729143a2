#include "libs/vemra/nodes/nodes.h"

#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/names.h"

namespace tolvo::vemra {
namespace {

EndoNode monosim(std::string sim, std::string parameter) {
    endo::Monosim m;
    m.sim = std::move(sim);
    m.parameter = std::move(parameter);
    return EndoNode{std::move(m)};
}

ParaNode sim_block(std::uint8_t bracket_matching, std::string sim, std::vector<EndoNode> lemma,
                   std::vector<ParaNode> grammata) {
    para::SimBlock b;
    b.bracket_matching = bracket_matching;
    b.sim = std::move(sim);
    b.set_lemma(std::move(lemma));
    b.grammata = std::move(grammata);
    return ParaNode{std::move(b)};
}

ParaNode one_paragraph(std::vector<EndoNode> content) { return ParaNode{para::Paragraph{std::move(content)}}; }

template <class Pair>
std::vector<ParaNode> field_blocks(std::vector<Pair> pairs) {
    std::vector<ParaNode> blocks;
    for (Pair& pair : pairs) {
        if (pair.second.empty()) continue;
        blocks.push_back(refmira_field_block(std::string(std::move(pair.first)), std::move(pair.second)));
    }
    return blocks;
}

}  // namespace

ParaNode refmira_field_block(std::string name, std::string value) {
    std::vector<EndoNode> lemma{EndoNode{endo::Text{std::move(name)}}};
    std::vector<ParaNode> grammata;
    grammata.push_back(one_paragraph({EndoNode{endo::Text{std::move(value)}}}));
    return sim_block(1, ":", std::move(lemma), std::move(grammata));
}

std::vector<EndoNode> endo_nodes_from_pieces(std::string_view text) {
    std::vector<EndoNode> nodes;
    for (std::string_view piece : white_space_words(text)) nodes.push_back(monosim("?%", text_slug(piece)));
    return nodes;
}

std::vector<EndoNode> cite_monosims(const std::vector<std::string>& keys) {
    std::vector<EndoNode> nodes;
    nodes.reserve(keys.size());
    for (const std::string& key : keys) nodes.push_back(monosim(">[", key));
    return nodes;
}

std::vector<ParaNode> refmira_field_blocks(std::vector<FieldPair> pairs) { return field_blocks(std::move(pairs)); }
std::vector<ParaNode> refmira_field_blocks(std::vector<BorrowedFieldPair> pairs) {
    return field_blocks(std::move(pairs));
}

std::vector<EndoNode> unwrap_endo_sims(std::vector<EndoNode> nodes) {
    std::vector<EndoNode> out;
    out.reserve(nodes.size());
    for (EndoNode& node : nodes) {
        if (auto* span = node.node.get_if<endo::SimSpan>()) {
            for (EndoNode& inner : span->grammata) out.push_back(std::move(inner));
        } else {
            out.push_back(std::move(node));
        }
    }
    return out;
}

std::vector<EndoNode> single_endo_sim(std::string_view sim, std::vector<EndoNode> grammata, Genoses genoses) {
    endo::SimSpan span;
    span.sim = std::string(sim);
    span.grammata = std::move(grammata);
    span.genoses = std::move(genoses);
    span.bracket_matching = 1;
    std::vector<EndoNode> out;
    out.push_back(EndoNode{std::move(span)});
    return out;
}

ParaNode dsl_definition_block(std::vector<EndoNode> content) {
    std::vector<ParaNode> grammata;
    grammata.push_back(one_paragraph(std::move(content)));
    return sim_block(0, ";", {}, std::move(grammata));
}

ParaNode dsl_definition_item_block(std::vector<EndoNode> lemma, std::vector<ParaNode> definitions) {
    return sim_block(0, "::", std::move(lemma), std::move(definitions));
}

}  // namespace tolvo::vemra
