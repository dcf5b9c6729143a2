// The corpus model as a solmira document: front paragraphs, sections nested
// by heading level, and paragraphs of sentence and token diaphanes.
#include <utility>

#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/epimerismos/corpus.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra::epimerismos {
namespace {

// Headings deeper than this share one level, so that no division chain
// nests the document past what its readers and the canonicaliser take.
constexpr std::uint64_t kMaxSectionLevel = 32;

std::string_view heading_symbol(std::uint64_t level) {
    if (level <= 1) return "#";
    if (level == 2) return "##";
    if (level == 3) return "###";
    return "####";
}

EndoNode text_node(std::string text) { return EndoNode{endo::Text{std::move(text)}}; }

void push_monosim(std::vector<EndoNode>& nodes, std::string_view sim, const std::optional<std::string>& value) {
    if (value && !value->empty() && is_valid_parameter(*value)) {
        nodes.push_back(EndoNode{endo::Monosim{std::string(sim), *value, {}, std::nullopt}});
    }
}

EndoNode token_node(CorpusToken token) {
    std::vector<EndoNode> nodes;
    for (const TokenAnalysis& analysis : token.analyses) {
        push_monosim(nodes, "!=", analysis.lemma);
        push_monosim(nodes, "!/", analysis.part_of_speech);
        push_monosim(nodes, "!%", analysis.features);
        push_monosim(nodes, "!&", analysis.semantics);
        push_monosim(nodes, "!>", analysis.head);
        push_monosim(nodes, "!-", analysis.relation);
    }
    // A token stays a word of its own, analysed or not: the text may give no
    // white space between it and the next.
    if (!token.form.empty()) nodes.push_back(text_node(std::move(token.form)));
    if (nodes.empty() && !token.onym) return text_node("");
    return EndoNode{endo::Diaphane{std::move(nodes), {}, std::move(token.onym)}};
}

class Builder {
public:
    std::vector<ParaNode> build(CorpusDocument document) {
        if (document.title) top_.push_back(paragraph_with_sim("=", {text_node(std::move(*document.title))}, std::nullopt));
        if (document.author) top_.push_back(paragraph_with_sim("=:", {text_node(std::move(*document.author))}, std::nullopt));
        for (CorpusBlock& block : document.blocks) {
            if (auto* heading = std::get_if<CorpusHeading>(&block)) {
                open_section(std::move(*heading));
            } else {
                attach(paragraph(std::move(std::get<CorpusParagraph>(block))));
            }
        }
        while (!open_.empty()) close_section();
        return std::move(top_);
    }

private:
    struct OpenSection {
        std::uint64_t level;
        para::SimBlock block;
    };

    void attach(ParaNode block) { (open_.empty() ? top_ : open_.back().block.grammata).push_back(std::move(block)); }

    void close_section() {
        ParaNode block{std::move(open_.back().block)};
        open_.pop_back();
        attach(std::move(block));
    }

    void open_section(CorpusHeading heading) {
        const std::uint64_t level = std::min(std::max<std::uint64_t>(heading.level, 1), kMaxSectionLevel);
        while (!open_.empty() && open_.back().level >= level) close_section();
        para::SimBlock block;
        block.sim = std::string(heading_symbol(level));
        block.edit_lemma().push_back(text_node(std::move(heading.text)));
        open_.push_back(OpenSection{level, std::move(block)});
    }

    ParaNode paragraph(CorpusParagraph paragraph) {
        std::vector<EndoNode> run;
        for (ParagraphPiece& piece : paragraph.pieces) {
            if (auto* text = std::get_if<std::string>(&piece)) {
                run.push_back(text_node(std::move(*text)));
            } else {
                run.push_back(sentence(std::move(std::get<CorpusSentence>(piece))));
            }
        }
        return ParaNode{para::Paragraph{std::move(run)}};
    }

    EndoNode sentence(CorpusSentence sentence) {
        ++sentences_;
        std::string id = sentence.id && !sentence.id->empty() && is_valid_parameter(*sentence.id)
                             ? std::move(*sentence.id)
                             : std::to_string(sentences_);
        std::vector<EndoNode> nodes;
        nodes.push_back(EndoNode{endo::Monosim{"!.", std::move(id), {}, std::nullopt}});
        for (SentenceElement& element : sentence.elements) {
            if (auto* token = std::get_if<CorpusToken>(&element)) {
                nodes.push_back(token_node(std::move(*token)));
            } else if (auto* text = std::get_if<std::string>(&element)) {
                nodes.push_back(text_node(std::move(*text)));
            } else {
                auto& milestone = std::get<CorpusMilestone>(element);
                nodes.push_back(EndoNode{
                    endo::Milestone{std::move(milestone.scheme), std::move(milestone.value), {}, std::nullopt}});
            }
        }
        return EndoNode{endo::Diaphane{std::move(nodes), {}, std::nullopt}};
    }

    std::vector<ParaNode> top_;
    std::vector<OpenSection> open_;
    std::uint64_t sentences_ = 0;
};

}  // namespace

bool is_valid_parameter(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (is_white_space(next_code_point(text, i))) return false;
    }
    std::size_t depth = 0;
    for (char c : text) {
        if (c == '(') ++depth;
        if (c == ')') {
            if (depth == 0) return false;
            --depth;
        }
    }
    return depth == 0;
}

void push_sentence_text(std::vector<SentenceElement>& elements, std::string_view text) {
    if (text.empty()) return;
    if (!elements.empty()) {
        if (auto* last = std::get_if<std::string>(&elements.back())) {
            *last += text;
            return;
        }
    }
    elements.emplace_back(std::string(text));
}

VemraDocument build_epimerismos_document(CorpusDocument document) {
    VemraDocument out;
    out.dialektos = "solmira";
    out.blocks = Builder().build(std::move(document));
    return out;
}

}  // namespace tolvo::vemra::epimerismos
