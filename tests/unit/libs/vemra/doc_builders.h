// Documents built node by node for the tests of the passes over the document
// model, and a compact one-line form of a node list to compare them by:
// "text" for a text, @sim(parameter) for a monosim, {sim …} for a span,
// `text` for inline verbatim, <<onym>> for an anchor, {~%genos#onym …} for a
// diaphane, @@scheme:value for a milestone, P(…) for a paragraph,
// [sim(taxis)#onym <lemma> … _<hypograph>] for a sim block, V%genos(text)
// for a verbatim block and M(source) for a media block. Strophes of a
// stichoi block are separated by ";".
#pragma once

#include <cstdint>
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
    b.set_lemma(std::move(slots.lemma));
    b.set_taxis(slots.taxis);
    b.set_onym(std::move(slots.onym));
    b.set_genoses(std::move(slots.genoses));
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
    if (const auto* t = node.node.get_if<endo::Text>()) return "\"" + t->text + "\"";
    if (const auto* m = node.node.get_if<endo::Monosim>()) {
        return "@" + m->sim + "(" + m->parameter + ")" + dump_genoses(m->genoses);
    }
    if (const auto* s = node.node.get_if<endo::SimSpan>()) {
        return "{" + s->sim + dump_genoses(s->genoses) + " " + dump(s->grammata) +
               "}";
    }
    if (const auto* v = node.node.get_if<endo::Verbatim>()) return "`" + v->text + "`" + dump_genoses(v->genoses);
    if (const auto* a = node.node.get_if<endo::Anchor>()) return "<<" + a->onym + ">>";
    if (const auto* d = node.node.get_if<endo::Diaphane>()) {
        return "{~" + dump_genoses(d->genoses) + (d->onym ? "#" + *d->onym : "") + " " + dump(d->content) + "}";
    }
    if (const auto* d = node.node.get_if<endo::Deixis>())
        return "@" + d->sim + ">" + d->target + dump_genoses(d->genoses);
    if (const auto* m = node.node.get_if<endo::Milestone>())
        return "@@" + m->scheme + ":" + m->value + dump_genoses(m->genoses);
    return "?";
}

inline std::string dump(const ParaNode& node) {
    if (const auto* p = node.node.get_if<para::Paragraph>()) return "P(" + dump(p->content) + ")";
    if (const auto* b = node.node.get_if<para::SimBlock>()) {
        std::string out = "[" + b->sim + dump_taxis(b->taxis()) +
                          dump_genoses(b->genoses());
        if (b->onym()) out += "#" + *b->onym();
        if (!b->lemma().empty()) out += " <" + dump(b->lemma()) + ">";
        if (!b->grammata.empty()) out += " " + dump(b->grammata);
        if (!b->hypograph().empty()) out += " _<" + dump(b->hypograph()) + ">";
        return out + "]";
    }
    if (const auto* s = node.node.get_if<para::StichoiBlock>()) {
        std::string out = "[~" + s->sim.value_or("") + dump_taxis(s->taxis) +
                          dump_genoses(s->genoses);
        if (!s->lemma.empty()) out += " <" + dump(s->lemma) + ">";
        for (std::size_t i = 0; i < s->strophes.size(); ++i) {
            if (i > 0) out += " ;";
            for (const Stichos& stichos : s->strophes[i]) out += " /" + dump(stichos);
        }
        return out + "]";
    }
    if (const auto* d = node.node.get_if<para::Diaphane>()) return "D[" + dump(d->blocks) + "]";
    if (const auto* v = node.node.get_if<para::Verbatim>()) return "V" + dump_genoses(v->genoses) + "(" + v->text + ")";
    if (const auto* m = node.node.get_if<para::Enmedia>()) return "M(" + m->source + ")";
    if (const auto* e = node.node.get_if<para::Englossis>())
        return "E:" + e->dialektos + "[" + dump(e->blocks) + "]";
    if (const auto* a = node.node.get_if<para::Axioma>()) return "A:" + a->onym + "[" + dump(a->blocks) + "]";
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
