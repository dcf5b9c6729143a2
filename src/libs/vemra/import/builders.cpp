#include "libs/vemra/import/builders.h"

#include <iterator>
#include <utility>
#include <variant>

#include "core/text/white_space.h"
#include "libs/vemra/text/names.h"

namespace tolvo::vemra {
namespace {

template <class Node>
std::vector<Node>& append_all(std::vector<Node>& nodes, std::vector<Node> more) {
    nodes.insert(nodes.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    return nodes;
}

endo::Text* blank_text(EndoNode& node) {
    auto* text = node.node.get_if<endo::Text>();
    return text && trim_white_space(text->text).empty() ? text : nullptr;
}

}  // namespace

ParaNode paragraph_with_sim(std::string_view sim, std::vector<EndoNode> children,
                            std::optional<std::string> onym) {
    endo::SimSpan span{std::string(sim), std::move(children), {}, std::move(onym), 1};
    return ParaNode{para::Paragraph{{EndoNode{std::move(span)}}}};
}

EndoNode make_slug_monosim(std::string_view sim, std::string_view value) {
    return EndoNode{endo::Monosim{std::string(sim), text_slug(value), {}, std::nullopt}};
}

EndoNode make_link_sim(std::string url) {
    return EndoNode{endo::SimSpan{"><", {EndoNode{endo::Text{std::move(url)}}}, {}, std::nullopt, 1}};
}

ParaNode make_rst_para_sim(std::string_view sim, std::vector<EndoNode> lemma, std::vector<ParaNode> grammata,
                           std::optional<std::string> onym) {
    para::SimBlock block;
    block.bracket_matching = sim == ">" ? 0 : 1;
    block.sim = std::string(sim);
    block.set_lemma(std::move(lemma));
    block.grammata = std::move(grammata);
    block.set_onym(std::move(onym));
    return ParaNode{std::move(block)};
}

ParaNode make_item_sim(std::string_view sim, std::vector<EndoNode> lemma, std::vector<EndoNode> content,
                       TaxisSlot taxis, std::optional<std::string> onym) {
    para::SimBlock block;
    block.sim = std::string(sim);
    block.set_lemma(std::move(lemma));
    block.grammata.push_back(ParaNode{para::Paragraph{std::move(content)}});
    block.set_onym(std::move(onym));
    block.set_taxis(taxis);
    return ParaNode{std::move(block)};
}

TaxisSlot ordered_item_taxis(const std::vector<ParaNode>& blocks, std::string_view sim) {
    std::uint64_t place = 1;
    if (!blocks.empty()) {
        const auto* before = blocks.back().node.get_if<para::SimBlock>();
        if (before && before->sim == sim && before->taxis().state == TaxisSlot::State::Written) {
            place = before->taxis().number + 1;
        }
    }
    return TaxisSlot::written(place);
}

std::expected<void, VemraError> flush_paragraph(std::vector<std::string>& pending, std::vector<ParaNode>& blocks,
                                                InlineParser parse) {
    if (pending.empty()) return {};
    std::string joined;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (i > 0) joined += ' ';
        joined += pending[i];
    }
    pending.clear();
    auto nodes = parse(joined);
    if (!nodes) return std::unexpected(std::move(nodes.error()));
    if (!nodes->empty()) blocks.push_back(ParaNode{para::Paragraph{std::move(*nodes)}});
    return {};
}

std::vector<EndoNode>& append_endo_nodes(std::vector<EndoNode>& nodes, std::vector<EndoNode> more) {
    return append_all(nodes, std::move(more));
}

std::vector<ParaNode>& extend_para_nodes(std::vector<ParaNode>& nodes, std::vector<ParaNode> more) {
    return append_all(nodes, std::move(more));
}

TrimmedEnds trim_endo_nodes(std::vector<EndoNode>& nodes) {
    TrimmedEnds ends;
    std::size_t first = 0;
    while (first < nodes.size() && blank_text(nodes[first])) ++first;
    std::size_t last = nodes.size();
    while (last > first && blank_text(nodes[last - 1])) --last;
    auto lost = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (!nodes[i].node.get<endo::Text>().text.empty()) return true;
        return false;
    };
    ends.start = lost(0, first);
    ends.end = lost(last, nodes.size());
    nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(last), nodes.end());
    nodes.erase(nodes.begin(), nodes.begin() + static_cast<std::ptrdiff_t>(first));
    if (nodes.empty()) return ends;
    if (auto* text = nodes.front().node.get_if<endo::Text>()) {
        const std::string_view kept = trim_leading_white_space(text->text);
        ends.start = ends.start || kept.size() != text->text.size();
        text->text = std::string(kept);
    }
    if (auto* text = nodes.back().node.get_if<endo::Text>()) {
        const std::string_view kept = trim_trailing_white_space(text->text);
        ends.end = ends.end || kept.size() != text->text.size();
        text->text = std::string(kept);
    }
    return ends;
}

void append_keeping_ends(std::vector<EndoNode>& run, std::vector<EndoNode> nodes, TrimmedEnds ends) {
    if (ends.start && !run.empty()) {
        const auto* last = run.back().node.get_if<endo::Text>();
        if (!last || last->text.empty() || trim_trailing_white_space(last->text).size() == last->text.size())
            run.push_back(EndoNode{endo::Text{" "}});
    }
    append_endo_nodes(run, std::move(nodes));
    if (ends.end) run.push_back(EndoNode{endo::Text{" "}});
}

}  // namespace tolvo::vemra
