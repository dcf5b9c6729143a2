// The inline walk: every inline node's share of the running text, and the
// records it leaves for the block conversion to emit after the block.
#include <algorithm>

#include "core/text/white_space.h"
#include "libs/vemra/import/scripture/references.h"
#include "text/readers/koine/converter.h"

namespace tolvo {

using namespace vemra;

namespace {

std::uint32_t position_of(const std::string& out) { return static_cast<std::uint32_t>(out.size()); }

std::uint32_t visible_end(const std::string& out) {
    return static_cast<std::uint32_t>(trim_trailing_white_space(out).size());
}

bool has_genos(const Genoses& genoses, std::string_view genos) {
    return std::find(genoses.begin(), genoses.end(), genos) != genoses.end();
}

// A span record over what the nodes add to the output: it opens at the
// position, closes at the visible end, and never starts with a blank.
void convert_span(KoineConverter& cx, std::string name, std::vector<std::string> classes, AttrList attrs,
                  std::span<const EndoNode> nodes, std::string& out) {
    const std::size_t index = cx.pending_inline.size();
    cx.pending_inline.push_back(
        draft::Span{position_of(out), 0, std::move(name), std::move(classes), std::move(attrs)});
    cx.span_stack.push_back(index);
    convert_endo_nodes(cx, nodes, out);
    cx.span_stack.pop_back();
    const std::uint32_t end = visible_end(out);
    auto& span = std::get<draft::Span>(cx.pending_inline[index]);
    while (span.start < end && out[span.start] == ' ') ++span.start;
    span.end = std::max(span.start, end);
}

// The kind value a dictionary label gives a genos, when its table lists one.
std::optional<std::string_view> kind_value(std::string_view label, std::string_view genos) {
    struct Row {
        std::string_view label, genos, value;
    };
    static constexpr Row kRows[] = {
        {"pronunciation", "ipa", "ipa"},       {"pronunciation", "respell", "respell"},
        {"variant", "dialect", "dialect"},     {"variant", "spelling", "spelling"},
        {"variant", "inflected", "inflected"}, {"variant", "inflection", "inflected"},
        {"label", "reg", "register"},          {"label", "dom", "domain"},
        {"label", "geo", "geography"},         {"label", "time", "period"},
        {"label", "lang", "language"},
    };
    for (const Row& row : kRows)
        if (row.label == label && row.genos == genos) return row.value;
    return std::nullopt;
}

void convert_dictionary_sim(KoineConverter& cx, const endo::SimSpan& sim, const DictionaryField& field,
                            std::string& out) {
    if (field.label == "languages") return;
    if (field.label == "inflection") {
        AttrList attrs;
        if (has_genos(sim.genoses, "sort")) attrs.emplace_back("kind", "sort");
        cx.pending_inline.push_back(
            draft::HiddenSpan{"inflection", endo_plain_text(sim.grammata), {}, std::move(attrs)});
        return;
    }
    std::vector<std::string> classes;
    AttrList attrs;
    for (const std::string& genos : sim.genoses) {
        if (field.attribute == "lang") {
            attrs.emplace_back("lang", genos);
        } else if (std::optional<std::string_view> value =
                       field.attribute == "kind" ? kind_value(field.label, genos) : std::nullopt) {
            attrs.emplace_back("kind", std::string(*value));
        } else {
            classes.push_back(genos);
        }
    }
    convert_span(cx, std::string(field.label), std::move(classes), std::move(attrs), sim.grammata, out);
}

// An index entry, written as a sim over its term or as a monosim with the
// term as its parameter (as Word's index fields come in): "index" shows the
// term's last level, "index-hidden" nothing; both leave the whole term.
void convert_index_term(KoineConverter& cx, std::string_view name, std::string term, std::string& out) {
    if (name == "index") {
        const std::size_t last = term.rfind('>');
        out += trim_white_space(last == std::string::npos ? std::string_view(term)
                                                          : std::string_view(term).substr(last + 1));
    }
    cx.pending_inline.push_back(draft::IndexMark{std::move(term)});
}

void convert_sim(KoineConverter& cx, const endo::SimSpan& sim, std::string& out) {
    const std::string name = sim_canonical_name(cx.sims(), sim.sim);
    if (name == "note") {
        const std::uint8_t kind = has_genos(sim.genoses, "fe") ? 1 : 0;
        std::string label = "note-" + std::to_string(++cx.note_counter);
        cx.pending_inline.push_back(draft::Callout{kind, false, position_of(out), label});
        cx.pending_notes.push_back(PendingNote{std::move(label), kind, endo_plain_text(sim.grammata)});
    } else if (name == "link" || name == "><") {
        const std::string target(trim_white_space(endo_plain_text(sim.grammata)));
        convert_endo_nodes(cx, sim.grammata, out);
        if (!target.empty()) {
            const std::uint8_t internal = target.starts_with('#') ? 1 : 0;
            cx.pending_inline.push_back(draft::Ref{internal, std::nullopt, target});
        }
    } else if (name == "index" || name == "index-hidden") {
        convert_index_term(cx, name, endo_plain_text(sim.grammata), out);
    } else if (std::optional<DictionaryField> field = cx.dictionary ? dictionary_field_label(name) : std::nullopt) {
        convert_dictionary_sim(cx, sim, *field, out);
    } else if (name == "stage-direction") {
        // A stage direction carries its trait on every reading, whatever holds it.
        std::vector<std::string> classes{name};
        classes.insert(classes.end(), sim.genoses.begin(), sim.genoses.end());
        convert_span(cx, name, std::move(classes), {}, sim.grammata, out);
    } else if (cx.literary) {
        convert_span(cx, name, sim.genoses, {}, sim.grammata, out);
    } else {
        convert_endo_nodes(cx, sim.grammata, out);
    }
}

bool is_ref_name(std::string_view name) {
    return name == "ref" || name == "page-ref" || name == "line-ref" || name == "heading-ref";
}

const endo::Monosim* first_monosim(std::span<const EndoNode> nodes) {
    return nodes.empty() ? nullptr : nodes.front().node.get_if<endo::Monosim>();
}

std::size_t sigil_slot(std::string_view sigil) { return std::string_view("=/%&>-").find(sigil[1]); }

// A parsed word: the leading sigil monosims give its analyses.
void convert_word(KoineConverter& cx, const endo::Diaphane& word, std::string& out) {
    const std::uint32_t start = position_of(out);
    std::vector<AnalysisEntry> analyses;
    for (const EndoNode& node : word.content) {
        const auto* sigil = node.node.get_if<endo::Monosim>();
        if (sigil == nullptr || !is_editorial_sigil(sigil->sim)) break;
        const bool lexeme = sigil->sim == "!=";
        if (analyses.empty() || (lexeme && analyses.back().fields[0])) analyses.emplace_back();
        analyses.back().fields[sigil_slot(sigil->sim)] = sigil->parameter;
    }
    convert_endo_nodes(cx, word.content, out);
    const std::uint32_t end = std::max(start, visible_end(out));
    cx.pending_inline.push_back(draft::Analysis{start, end, word.onym, std::move(analyses)});
}

void convert_diaphane(KoineConverter& cx, const endo::Diaphane& group, std::string& out) {
    if (cx.dictionary && has_genos(group.genoses, "secondary")) {
        convert_span(cx, "span", {}, {{"kind", "secondary"}}, group.content, out);
        return;
    }
    const endo::Monosim* first = first_monosim(group.content);
    if (first == nullptr) {
        if (cx.sentence_depth > 0)
            convert_word(cx, group, out);
        else
            convert_endo_nodes(cx, group.content, out);
        return;
    }
    if (first->sim == "!.") {
        const std::uint32_t start = position_of(out);
        ++cx.sentence_depth;
        convert_endo_nodes(cx, group.content, out);
        --cx.sentence_depth;
        cx.pending_inline.push_back(draft::SentenceMark{start, std::max(start, visible_end(out)), first->parameter});
    } else if (sim_canonical_name(cx.sims(), first->sim) == "cite") {
        // The group's leading cites are the works it cites, in order (an importer groups the
        // keys of one citation so); what follows them is its printed form, the locator of a
        // single cite.
        std::size_t cites = 1;
        while (cites < group.content.size()) {
            const auto* next = group.content[cites].node.get_if<endo::Monosim>();
            if (next == nullptr || sim_canonical_name(cx.sims(), next->sim) != "cite") break;
            ++cites;
        }
        std::string printed;
        convert_endo_nodes(cx, std::span(group.content).subspan(cites), printed);
        out += printed;
        const std::string_view locator = cites == 1 ? trim_white_space(printed) : std::string_view();
        for (std::size_t k = 0; k < cites; ++k)
            cx.pending_inline.push_back(draft::Cit{locator.empty() ? std::nullopt : std::optional<std::string>(locator),
                                                   group.content[k].node.get<endo::Monosim>().parameter});
    } else if (is_ref_name(sim_canonical_name(cx.sims(), first->sim))) {
        // The group's leading references are its targets; what follows them
        // is what the reference shows.
        std::size_t refs = 1;
        while (refs < group.content.size()) {
            const auto* next = group.content[refs].node.get_if<endo::Monosim>();
            if (next == nullptr || !is_ref_name(sim_canonical_name(cx.sims(), next->sim))) break;
            ++refs;
        }
        convert_endo_nodes(cx, std::span(group.content).subspan(refs), out);
        for (std::size_t k = 0; k < refs; ++k)
            cx.pending_inline.push_back(draft::Ref{1, std::nullopt, group.content[k].node.get<endo::Monosim>().parameter});
    } else if (cx.literary && first->sim.starts_with('?')) {
        convert_span(cx, "choice", group.genoses, {{sim_canonical_name(cx.sims(), first->sim), first->parameter}},
                     std::span(group.content).subspan(1), out);
    } else if (is_editorial_sigil(first->sim)) {
        convert_word(cx, group, out);
    } else {
        convert_endo_nodes(cx, group.content, out);
    }
}

void convert_monosim(KoineConverter& cx, const endo::Monosim& mono, std::string& out) {
    if (mono.sim == "!." || is_editorial_sigil(mono.sim)) return;
    const std::string name = sim_canonical_name(cx.sims(), mono.sim);
    if (mono.sim.starts_with('?')) {
        if (!cx.literary) return;
        if (cx.span_stack.empty()) {
            cx.pending_attributes.emplace_back(name, mono.parameter);
        } else {
            std::get<draft::Span>(cx.pending_inline[cx.span_stack.back()]).attrs.emplace_back(name, mono.parameter);
        }
    } else if (is_ref_name(name)) {
        push_collapsed_text(out, mono.parameter);
        cx.pending_inline.push_back(draft::Ref{1, std::nullopt, mono.parameter});
    } else if (name == "cite") {
        push_collapsed_text(out, mono.parameter);
        cx.pending_inline.push_back(draft::Cit{std::nullopt, mono.parameter});
    } else if ((name == "index" || name == "index-hidden") && !mono.parameter.empty()) {
        convert_index_term(cx, name, mono.parameter, out);
    }
}

void convert_deixis(KoineConverter& cx, const endo::Deixis& deixis) {
    const std::string name = sim_canonical_name(cx.sims(), deixis.sim);
    std::uint8_t kind = 0;
    if (name == "endnote" || name == "chapter-endnote")
        kind = 1;
    else if (name == "aside")
        kind = 2;
    else if (name != "footnote")
        return;
    cx.pending_inline.push_back(draft::Callout{kind, false, std::nullopt, deixis.target});
}

}  // namespace

void convert_endo_nodes(KoineConverter& cx, std::span<const EndoNode> nodes, std::string& out) {
    for (const EndoNode& node : nodes) {
        if (const auto* t = node.node.get_if<endo::Text>())
            push_collapsed_text(out, t->text);
        else if (const auto* v = node.node.get_if<endo::Verbatim>())
            push_collapsed_text(out, v->text);
        else if (const auto* s = node.node.get_if<endo::SimSpan>())
            convert_sim(cx, *s, out);
        else if (const auto* d = node.node.get_if<endo::Diaphane>())
            convert_diaphane(cx, *d, out);
        else if (const auto* m = node.node.get_if<endo::Monosim>())
            convert_monosim(cx, *m, out);
        else if (const auto* a = node.node.get_if<endo::Anchor>())
            cx.pending_inline.push_back(draft::Anchor{a->onym});
        else if (const auto* x = node.node.get_if<endo::Deixis>())
            convert_deixis(cx, *x);
        else if (const auto* ms = node.node.get_if<endo::Milestone>()) {
            const bool end = ms->value.empty() && has_genos(ms->genoses, vemra::kCiteEndGenos);
            if (cx.literary) cx.pending_inline.push_back(draft::Milestone{position_of(out), ms->scheme, ms->value, end});
        }
    }
}

std::string endo_text(KoineConverter& cx, std::span<const EndoNode> nodes) {
    std::string out;
    convert_endo_nodes(cx, nodes, out);
    out.resize(trim_trailing_white_space(out).size());
    return out;
}

}  // namespace tolvo
