// A card has no structure beyond its lines; conventions give it one. Lines
// of labels or transcriptions before any sense form the entry head, a
// leading "1)", "1." or "a)" opens a sense that the margin tags nest, and
// an "@" line opens a subentry that runs to the next one.
#include "libs/vemra/import/dsl/entry.h"

#include <array>

#include "core/text/white_space.h"
#include "unicode/case.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra::dsl {
namespace {

enum class SenseKind : std::uint8_t { Numeric, Letter };

struct DslSense {
    std::vector<ParaNode> paragraphs;
    std::vector<DslSense> senses;
    SenseKind kind = SenseKind::Numeric;
    std::uint8_t margin = 0;
};

EndoNode text_node(std::string text) { return EndoNode{endo::Text{std::move(text)}}; }

ParaNode paragraph(std::vector<EndoNode> run) { return ParaNode{para::Paragraph{std::move(run)}}; }

ParaNode line_paragraph(std::string_view sim, std::vector<EndoNode> children, Genoses genoses = {}) {
    std::vector<EndoNode> run;
    run.push_back(dsl_span(sim, std::move(children), std::move(genoses)));
    return paragraph(std::move(run));
}

ParaNode clear_bracket_block(std::string_view sim, std::vector<EndoNode> lemma, std::vector<ParaNode> grammata,
                             TaxisSlot taxis) {
    para::SimBlock block;
    block.bracket_matching = 0;
    block.sim = std::string(sim);
    block.set_lemma(std::move(lemma));
    block.grammata = std::move(grammata);
    block.set_taxis(taxis);
    return ParaNode{std::move(block)};
}

ParaNode dsl_sense_node(DslSense sense, std::uint64_t number) {
    std::vector<ParaNode> grammata = std::move(sense.paragraphs);
    std::uint64_t sub = 0;
    for (DslSense& child : sense.senses) grammata.push_back(dsl_sense_node(std::move(child), ++sub));
    return clear_bracket_block(":", {}, std::move(grammata), TaxisSlot::written(number));
}

const endo::Text* as_text(const EndoNode& node) { return node.node.get_if<endo::Text>(); }

const endo::SimSpan* as_span(const EndoNode& node, std::string_view sim) {
    const auto* span = node.node.get_if<endo::SimSpan>();
    return span && span->sim == sim ? span : nullptr;
}

bool is_blank_text(const EndoNode& node) {
    const endo::Text* text = as_text(node);
    return text && trim_white_space(text->text).empty();
}

// The kind of a leading "1)", "1." or "a)" followed by white space or the
// end, and the byte length of the marker.
std::optional<std::pair<SenseKind, std::size_t>> sense_marker(std::string_view t) {
    std::size_t end = 0;
    SenseKind kind = SenseKind::Numeric;
    while (end < t.size() && t[end] >= '0' && t[end] <= '9') ++end;
    if (end > 0) {
        if (end == t.size() || (t[end] != ')' && t[end] != '.')) return std::nullopt;
    } else if (!t.empty()) {
        kind = SenseKind::Letter;
        const char32_t c = next_code_point(t, end);
        const bool letter = (c >= U'a' && c <= U'z') || (c > 0xA9 && is_alphabetic(c) && is_lowercase(c));
        if (!letter || end == t.size() || t[end] != ')') return std::nullopt;
    } else {
        return std::nullopt;
    }
    ++end;
    if (end < t.size() && white_space_prefix(t.substr(end)) == 0) return std::nullopt;
    return std::pair{kind, end};
}

bool is_etymology_label(std::string_view text) {
    text = trim_white_space(text);
    while (!text.empty() && (text.back() == ':' || text.back() == '.')) text.remove_suffix(1);
    static constexpr std::array<std::string_view, 4> kLabels{"etym", "etymology", "этим", "этимология"};
    const std::string lowered = lower_text(text);
    for (std::string_view label : kLabels) {
        if (lowered == label) return true;
    }
    return false;
}

bool is_pronunciation_line(const ParaNode& block) {
    const auto* p = block.node.get_if<para::Paragraph>();
    return p && p->content.size() == 1 && as_span(p->content.front(), "=%");
}

class CardBuilder {
public:
    CardBuilder(const DslContext& context, std::string_view contents_code)
        : context_(context), contents_code_(contents_code) {}

    void body(std::span<const std::string> lines) {
        std::size_t i = 0;
        while (i < lines.size()) {
            if (!lines[i].starts_with('@')) {
                line(lines[i++]);
                continue;
            }
            const std::string_view sub = trim_white_space(std::string_view(lines[i]).substr(1));
            std::size_t next = i + 1;
            while (next < lines.size() && !lines[next].starts_with('@')) ++next;
            if (!sub.empty()) {
                subentries_.push_back(convert_dsl_card({std::string(sub)}, lines.subspan(i + 1, next - i - 1),
                                                       std::nullopt, contents_code_, context_.refs));
            } else {
                next = i + 1;
            }
            i = next;
        }
    }

    std::vector<ParaNode> grammata(std::vector<ParaNode> head) {
        std::vector<ParaNode> out = std::move(head);
        for (ParaNode& form : forms_) out.push_back(std::move(form));
        for (std::string& file : media_) out.push_back(ParaNode{para::Enmedia{std::move(file)}});
        if (!senses_.empty()) {
            for (ParaNode& p : pre_sense_) out.push_back(std::move(p));
            std::uint64_t number = 0;
            for (DslSense& sense : senses_) out.push_back(dsl_sense_node(std::move(sense), ++number));
        } else if (!pre_sense_.empty()) {
            out.push_back(dsl_sense_node(DslSense{std::move(pre_sense_), {}, SenseKind::Numeric, 0}, 1));
        }
        for (ParaNode& sub : subentries_) out.push_back(std::move(sub));
        return out;
    }

private:
    void line(std::string_view text) {
        ParsedDslLine parsed = parse_dsl_inline(context_, text);
        for (std::string& file : parsed.media) media_.push_back(std::move(file));
        std::vector<EndoNode>& run = parsed.nodes;
        if (run.empty()) return;
        if (auto* first = run.front().node.get_if<endo::Text>()) {
            const std::string_view t = trim_leading_white_space(first->text);
            if (auto marker = sense_marker(t)) {
                first->text = std::string(trim_leading_white_space(t.substr(marker->second)));
                trim_run_ends(run);
                DslSense sense{{}, {}, marker->first, parsed.margin};
                if (!run.empty()) sense.paragraphs.push_back(paragraph(std::move(run)));
                place(std::move(sense));
                return;
            }
        }
        if (!open_.empty()) {
            open_sense().paragraphs.push_back(paragraph(std::move(run)));
        } else if (!pre_sense_.empty()) {
            pre_sense_.push_back(paragraph(std::move(run)));
        } else {
            head_line(std::move(run));
        }
    }

    DslSense& open_sense() {
        DslSense* sense = &senses_[open_.front()];
        for (std::size_t k = 1; k < open_.size(); ++k) sense = &sense->senses[open_[k]];
        return *sense;
    }

    // A numeric sense nests under a numeric one of a smaller margin, a
    // letter sense under any other kind or a smaller margin.
    void place(DslSense sense) {
        while (!open_.empty()) {
            DslSense& open = open_sense();
            const bool nests = sense.kind == SenseKind::Numeric
                                   ? open.kind == SenseKind::Numeric && open.margin < sense.margin
                                   : open.kind != SenseKind::Letter || open.margin < sense.margin;
            if (nests) {
                open.senses.push_back(std::move(sense));
                open_.push_back(open.senses.size() - 1);
                return;
            }
            open_.pop_back();
        }
        senses_.push_back(std::move(sense));
        open_.push_back(senses_.size() - 1);
    }

    void head_line(std::vector<EndoNode> run) {
        bool only_pronunciation = true;
        for (const ParaNode& form : forms_) only_pronunciation = only_pronunciation && is_pronunciation_line(form);
        if (only_pronunciation) {
            if (auto split = split_leading_labels(run)) {
                labelled_head_line(std::move(split->first), std::move(split->second));
                return;
            }
        }
        classified_head_line(std::move(run));
    }

    // Leading labels are the grammar line, unless the last of them names
    // the etymology that follows.
    void labelled_head_line(std::vector<EndoNode> labels, std::vector<EndoNode> rest) {
        const endo::Text* last = labels.empty() ? nullptr : as_text(labels.back());
        if (last && is_etymology_label(last->text)) {
            labels.pop_back();
            while (!labels.empty() && is_blank_text(labels.back())) labels.pop_back();
            if (!labels.empty()) forms_.push_back(line_paragraph("=&", std::move(labels)));
            forms_.push_back(line_paragraph("=<", std::move(rest)));
            return;
        }
        forms_.push_back(line_paragraph("=&", std::move(labels)));
        forms_.push_back(paragraph(std::move(rest)));
    }

    // A line of labels alone is a grammar line, of transcriptions alone a
    // pronunciation line; anything else opens the text before the senses.
    void classified_head_line(std::vector<EndoNode> run) {
        bool labels = false;
        bool pronunciations = false;
        for (const EndoNode& node : run) {
            if (const endo::Text* text = as_text(node)) {
                const std::string_view t = trim_white_space(text->text);
                if (t.empty() || t == ",") continue;
            } else if (as_span(node, "[")) {
                labels = true;
                continue;
            } else if (as_span(node, "=%")) {
                pronunciations = true;
                continue;
            }
            labels = pronunciations = true;
            break;
        }
        if (labels == pronunciations) {
            pre_sense_.push_back(paragraph(std::move(run)));
            return;
        }
        std::vector<EndoNode> children;
        for (EndoNode& node : run) {
            auto* span = node.node.get_if<endo::SimSpan>();
            if (!span) {
                if (labels && is_blank_text(node)) continue;
                children.push_back(std::move(node));
                continue;
            }
            if (labels && !children.empty()) children.push_back(text_node(" "));
            for (EndoNode& child : span->grammata) children.push_back(std::move(child));
        }
        forms_.push_back(line_paragraph(labels ? "=&" : "=%", std::move(children)));
    }

    const DslContext& context_;
    std::string_view contents_code_;
    std::vector<ParaNode> forms_;
    std::vector<std::string> media_;
    std::vector<ParaNode> pre_sense_;
    std::vector<DslSense> senses_;
    std::vector<std::size_t> open_;  // indices from the top-level senses to the open one
    std::vector<ParaNode> subentries_;
};

}  // namespace

std::optional<std::pair<std::vector<EndoNode>, std::vector<EndoNode>>> split_leading_labels(
    const std::vector<EndoNode>& run) {
    std::vector<EndoNode> labels;
    bool found = false;
    std::size_t i = 0;
    for (; i < run.size(); ++i) {
        if (is_blank_text(run[i])) {
            if (labels.empty()) return std::nullopt;
            continue;
        }
        const endo::SimSpan* label = as_span(run[i], "[");
        if (!label) break;
        found = true;
        if (!labels.empty()) labels.push_back(text_node(" "));
        labels.insert(labels.end(), label->grammata.begin(), label->grammata.end());
    }
    if (!found || i == run.size()) return std::nullopt;
    std::vector<EndoNode> rest(run.begin() + static_cast<std::ptrdiff_t>(i), run.end());
    trim_run_ends(rest);
    return std::pair{std::move(labels), std::move(rest)};
}

ParaNode convert_dsl_card(const std::vector<std::string>& headwords, std::span<const std::string> body,
                          std::optional<std::uint64_t> taxis, std::string_view contents_code, const DslRefs& refs) {
    auto [shown, key] = dsl_headword_forms(headwords.front());
    std::vector<ParaNode> head;
    if (!key.empty() && key != shown) head.push_back(line_paragraph("=*", {text_node(key)}, {"sort"}));
    for (std::size_t k = 1; k < headwords.size(); ++k) {
        head.push_back(line_paragraph("=~", {text_node(dsl_headword_forms(headwords[k]).first)}, {"spelling"}));
    }
    const DslContext context{shown, contents_code, refs};
    CardBuilder builder(context, contents_code);
    builder.body(body);
    return clear_bracket_block("!", {text_node(shown)}, builder.grammata(std::move(head)),
                               taxis ? TaxisSlot::written(*taxis) : TaxisSlot::absent());
}

}  // namespace tolvo::vemra::dsl
