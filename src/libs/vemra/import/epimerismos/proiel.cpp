// PROIEL treebanks: division titles as headings, each sentence a paragraph
// of its tokens with lemma, part of speech, morphology, head and relation,
// the punctuation of the presentation attributes, and citation milestones.
#include <set>

#include "core/text/white_space.h"
#include "libs/vemra/import/epimerismos/corpus.h"
#include "libs/vemra/import/epimerismos/epimerismos.h"
#include "libs/vemra/import/epimerismos/reading.h"
#include "libs/vemra/import/fb2/context.h"
#include "libs/vemra/import/tei/context.h"
#include "libs/vemra/import/xml/tokenizer.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/names.h"

namespace tolvo::vemra {
namespace {

using namespace epimerismos;

std::optional<std::string> prefixed(std::optional<std::string> value) {
    if (!value) return std::nullopt;
    return std::string("t").append(*value);
}

// The text of the title (or author) element at `at`, collapsed and trimmed,
// and the position after it.
std::pair<std::string, std::size_t> read_title_text(Tokens tokens, std::size_t at) {
    const XmlOpen& open = std::get<XmlOpen>(tokens[at]);
    if (open.self_closing) return {std::string(), at + 1};
    auto [text, next] = fb2::nested_element_text(tokens, at + 1, open.name);
    return {std::string(trim_white_space(collapse_white_space(text))), next};
}

class ProielReader {
public:
    explicit ProielReader(Tokens tokens) : tokens_(tokens) {}

    Result<CorpusDocument> read() {
        std::size_t i = 0;
        while (i < tokens_.size()) {
            auto next = step(i);
            if (!next) return std::unexpected(std::move(next.error()));
            i = *next;
        }
        return std::move(document_);
    }

private:
    Result<std::size_t> step(std::size_t i) {
        if (is_close_named(tokens_[i], "div")) {
            if (depth_ > 0) --depth_;
            return i + 1;
        }
        const XmlOpen* open = tei::as_open(tokens_[i]);
        if (!open) return i + 1;
        if (open->name == "div" && !open->self_closing) {
            ++depth_;
            std::size_t j = i + 1;
            while (j < tokens_.size() && tei::as_text(tokens_[j]) && tei::is_blank(tokens_[j])) ++j;
            if (j == tokens_.size() || !tei::is_open_named(tokens_[j], "title")) return i + 1;
            auto [text, next] = read_title_text(tokens_, j);
            if (!text.empty()) document_.blocks.emplace_back(CorpusHeading{std::move(text), depth_});
            return next;
        }
        if ((open->name == "title" || open->name == "author") && depth_ == 0) {
            auto [text, next] = read_title_text(tokens_, i);
            auto& field = open->name == "title" ? document_.title : document_.author;
            if (!text.empty() && !field) field = std::move(text);
            return next;
        }
        if (open->name == "annotation" && !open->self_closing) return find_matching_close(tokens_, i + 1, "annotation");
        if (open->name == "sentence") return sentence(*open, i + 1);
        return i + 1;
    }

    Result<std::size_t> sentence(const XmlOpen& open, std::size_t i) {
        CorpusSentence sentence;
        sentence.id = attr_value(open, "id").value_or("0");
        if (auto before = decoded_attr_value(open, "presentation-before")) push_sentence_text(sentence.elements, *before);
        if (!open.self_closing) {
            while (i < tokens_.size() && !is_close_named(tokens_[i], "sentence")) {
                const XmlOpen* token = tei::as_open(tokens_[i]);
                if (!token || token->name != "token") {
                    ++i;
                    continue;
                }
                auto next = this->token(*token, i + 1, sentence.elements);
                if (!next) return std::unexpected(std::move(next.error()));
                i = *next;
            }
            if (i < tokens_.size()) ++i;
        }
        if (auto after = decoded_attr_value(open, "presentation-after")) push_sentence_text(sentence.elements, *after);
        keep_heads_inside(sentence.elements);
        if (!sentence.elements.empty()) {
            if (auto* last = std::get_if<std::string>(&sentence.elements.back())) {
                last->resize(trim_trailing_white_space(*last).size());
                if (last->empty()) sentence.elements.pop_back();
            }
        }
        CorpusParagraph paragraph;
        paragraph.pieces.emplace_back(std::move(sentence));
        document_.blocks.emplace_back(std::move(paragraph));
        return i;
    }

    // Heads that name no token of the sentence are dropped.
    static void keep_heads_inside(std::vector<SentenceElement>& elements) {
        std::set<std::string> onyms;
        for (const SentenceElement& element : elements) {
            if (const auto* token = std::get_if<CorpusToken>(&element); token && token->onym) onyms.insert(*token->onym);
        }
        for (SentenceElement& element : elements) {
            auto* token = std::get_if<CorpusToken>(&element);
            if (!token) continue;
            for (TokenAnalysis& analysis : token->analyses) {
                if (analysis.head && !onyms.contains(*analysis.head)) analysis.head.reset();
            }
        }
    }

    Result<std::size_t> token(const XmlOpen& open, std::size_t next, std::vector<SentenceElement>& elements) {
        if (!open.self_closing) {
            auto skipped = find_matching_close(tokens_, next, "token");
            if (!skipped) return std::unexpected(std::move(skipped.error()));
            next = *skipped;
        }
        std::optional<std::string> form = decoded_attr_value(open, "form");
        if (!form || form->empty()) return next;
        if (auto part = attr_value(open, "citation-part"); part && part != citation_) {
            citation_ = part;
            std::string value = joined_words(*part, '_');
            if (is_name_list(value)) elements.emplace_back(CorpusMilestone{"proiel", std::move(value)});
        }
        if (auto before = decoded_attr_value(open, "presentation-before")) push_sentence_text(elements, *before);
        TokenAnalysis analysis{decoded_attr_value(open, "lemma"), attr_value(open, "part-of-speech"), attr_value(open, "morphology"),
                               std::nullopt, prefixed(attr_value(open, "head-id")), attr_value(open, "relation")};
        elements.emplace_back(CorpusToken{std::move(*form), {std::move(analysis)}, prefixed(attr_value(open, "id"))});
        if (auto after = decoded_attr_value(open, "presentation-after")) push_sentence_text(elements, *after);
        return next;
    }

    Tokens tokens_;
    CorpusDocument document_;
    std::uint64_t depth_ = 0;
    std::optional<std::string> citation_;
};

}  // namespace

std::expected<VemraDocument, VemraError> import_proiel(std::string_view text) {
    auto tokens = tokenize_xml(text);
    if (!tokens) return std::unexpected(std::move(tokens.error()));
    auto document = ProielReader(*tokens).read();
    if (!document) return std::unexpected(std::move(document.error()));
    return epimerismos::build_epimerismos_document(std::move(*document));
}

}  // namespace tolvo::vemra
