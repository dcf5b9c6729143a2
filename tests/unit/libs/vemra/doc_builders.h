// Documents built node by node for the tests of the passes over the document
// model, and a compact one-line form of a node list to compare them by:
// "text" for a text, @sim(parameter) for a monosim, {sim …} for a span,
// @@scheme:value for a milestone, P(…) for a paragraph, [sim(taxis)#onym
// <lemma> … _<hypograph>] for a sim block, strophes of verse apart by "|",
// M(path) for media, `text` for inline and V(text) for block verbatim, and
// &onym for an anchor.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "libs/vemra/model/document.h"

namespace tolvo::vemra::test {

inline EndoNode text(std::string t) { return EndoNode{endo::Text{std::move(t)}}; }

inline EndoNode mono(std::string sim, std::string parameter, Genoses genoses = {}) {
    return EndoNode{endo::Monosim{std::move(sim), std::move(parameter), std::move(genoses), std::nullopt}};
}

inline EndoNode span(std::string sim, std::vector<EndoNode> grammata, Genoses genoses = {}) {
    endo::SimSpan s;
    s.sim = std::move(sim);
    s.grammata = std::move(grammata);
    s.genoses = std::move(genoses);
    return EndoNode{std::move(s)};
}

inline ParaNode paragraph(std::vector<EndoNode> content) { return ParaNode{para::Paragraph{std::move(content)}}; }
inline ParaNode paragraph(std::string t) { return paragraph({text(std::move(t))}); }

struct BlockSlots {
    std::vector<EndoNode> lemma;
    TaxisSlot taxis;
    std::optional<std::string> onym;
    Genoses genoses;
};

inline ParaNode block(std::string sim, std::vector<ParaNode> grammata = {}, BlockSlots slots = {}) {
    para::SimBlock b;
    b.sim = std::move(sim);
    b.grammata = std::move(grammata);
    b.lemma = std::move(slots.lemma);
    b.taxis = slots.taxis;
    b.onym = std::move(slots.onym);
    b.genoses = std::move(slots.genoses);
    return ParaNode{std::move(b)};
}

inline std::string dump(const std::vector<EndoNode>& nodes);
inline std::string dump(const std::vector<ParaNode>& blocks);

inline std::string dump_taxis(TaxisSlot taxis) {
    if (taxis.state == TaxisSlot::State::Empty) return "()";
    if (taxis.state == TaxisSlot::State::Written) return "(" + std::to_string(taxis.number) + ")";
    return "";
}

inline std::string dump_genoses(const Genoses& genoses) {
    std::string out;
    for (const std::string& g : genoses) out += "%" + g;
    return out;
}

inline std::string dump(const EndoNode& node) {
    if (const auto* t = std::get_if<endo::Text>(&node.node)) return "\"" + t->text + "\"";
    if (const auto* m = std::get_if<endo::Monosim>(&node.node)) {
        return "@" + m->sim + "(" + m->parameter + ")" + dump_genoses(m->genoses);
    }
    if (const auto* s = std::get_if<endo::SimSpan>(&node.node)) {
        return "{" + s->sim + dump_genoses(s->genoses) + " " + dump(s->grammata) + "}";
    }
    if (const auto* d = std::get_if<endo::Diaphane>(&node.node)) return "{~ " + dump(d->content) + "}";
    if (const auto* d = std::get_if<endo::Deixis>(&node.node))
        return "@" + d->sim + ">" + d->target + dump_genoses(d->genoses);
    if (const auto* m = std::get_if<endo::Milestone>(&node.node))
        return "@@" + m->scheme + ":" + m->value + dump_genoses(m->genoses);
    if (const auto* v = std::get_if<endo::Verbatim>(&node.node)) return "`" + v->text + "`";
    if (const auto* a = std::get_if<endo::Anchor>(&node.node)) return "&" + a->onym;
    return "?";
}

inline std::string dump(const ParaNode& node) {
    if (const auto* p = std::get_if<para::Paragraph>(&node.node)) return "P(" + dump(p->content) + ")";
    if (const auto* b = std::get_if<para::SimBlock>(&node.node)) {
        std::string out = "[" + b->sim + dump_taxis(b->taxis) + dump_genoses(b->genoses);
        if (b->onym) out += "#" + *b->onym;
        if (!b->lemma.empty()) out += " <" + dump(b->lemma) + ">";
        if (!b->grammata.empty()) out += " " + dump(b->grammata);
        if (!b->hypograph.empty()) out += " _<" + dump(b->hypograph) + ">";
        return out + "]";
    }
    if (const auto* s = std::get_if<para::StichoiBlock>(&node.node)) {
        std::string out = "[~" + s->sim.value_or("") + dump_taxis(s->taxis) + dump_genoses(s->genoses);
        if (!s->lemma.empty()) out += " <" + dump(s->lemma) + ">";
        for (std::size_t i = 0; i < s->strophes.size(); ++i) {
            if (i > 0) out += " |";
            for (const Stichos& stichos : s->strophes[i]) out += " /" + dump(stichos);
        }
        return out + "]";
    }
    if (const auto* d = std::get_if<para::Diaphane>(&node.node)) return "D[" + dump(d->blocks) + "]";
    if (const auto* e = std::get_if<para::Englossis>(&node.node))
        return "E:" + e->dialektos + "[" + dump(e->blocks) + "]";
    if (const auto* m = std::get_if<para::Enmedia>(&node.node)) return "M(" + m->source + ")";
    if (const auto* v = std::get_if<para::Verbatim>(&node.node)) return "V(" + v->text + ")";
    if (const auto* a = std::get_if<para::Axioma>(&node.node)) return "A:" + a->onym + "[" + dump(a->blocks) + "]";
    return "?";
}

template <class Node>
std::string dump_list(const std::vector<Node>& nodes) {
    std::string out;
    for (const Node& node : nodes) {
        if (!out.empty()) out += " ";
        out += dump(node);
    }
    return out;
}

inline std::string dump(const std::vector<EndoNode>& nodes) { return dump_list(nodes); }
inline std::string dump(const std::vector<ParaNode>& blocks) { return dump_list(blocks); }

}  // namespace tolvo::vemra::test
