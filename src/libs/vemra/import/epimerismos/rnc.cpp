// The XML export of the Russian National Corpus: author and header in meta
// tags, paragraphs of sentences of words, each word with its analyses.
#include "core/text/white_space.h"
#include "libs/vemra/import/epimerismos/corpus.h"
#include "libs/vemra/import/epimerismos/epimerismos.h"
#include "libs/vemra/import/epimerismos/reading.h"
#include "libs/vemra/import/fb2/context.h"
#include "libs/vemra/import/tei/context.h"
#include "libs/vemra/import/xml/entities.h"
#include "libs/vemra/import/xml/tokenizer.h"
#include "libs/vemra/text/helpers.h"

namespace tolvo::vemra {
namespace {

using namespace epimerismos;

std::optional<std::string> non_empty(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

// "S,f,inan=sg,nom": the part of speech before the first "," or "=", the
// features after a "," or from the "=" on.
void split_grammar(std::string_view gr, TokenAnalysis& analysis) {
    const std::size_t split = gr.find_first_of(",=");
    if (split == std::string_view::npos) {
        analysis.part_of_speech = non_empty(gr);
        return;
    }
    analysis.part_of_speech = non_empty(gr.substr(0, split));
    analysis.features = non_empty(gr.substr(gr[split] == ',' ? split + 1 : split));
}

class RncReader {
public:
    explicit RncReader(Tokens tokens) : tokens_(tokens) {}

    CorpusDocument read() {
        std::size_t i = 0;
        while (i < tokens_.size()) {
            const XmlOpen* open = tei::as_open(tokens_[i]);
            ++i;
            if (!open) continue;
            if (open->name == "meta") {
                meta(*open);
            } else if (open->name == "title" && !open->self_closing) {
                auto [text, next] = fb2::nested_element_text(tokens_, i, "title");
                const std::string collapsed = collapse_white_space(text);
                const std::string_view trimmed = trim_white_space(collapsed);
                if (!document_.title && !trimmed.empty()) document_.title = std::string(trimmed);
                i = next;
            } else if (open->name == "p" && !open->self_closing) {
                i = paragraph(i);
            }
        }
        return std::move(document_);
    }

private:
    void meta(const XmlOpen& open) {
        const auto name = xml_attr(open.attrs, "name");
        if (name != "author" && name != "header") return;
        auto& field = name == "author" ? document_.author : document_.title;
        if (field) return;
        if (auto content = decoded_attr_value(open, "content")) field = std::move(content);
    }

    std::size_t paragraph(std::size_t i) {
        CorpusParagraph paragraph;
        for (; i < tokens_.size() && !is_close_named(tokens_[i], "p"); ++i) {
            if (const XmlText* text = tei::as_text(tokens_[i])) {
                std::string collapsed = collapse_white_space(decode_xml_entities(text->text));
                if (trim_white_space(collapsed).empty() && paragraph.pieces.empty()) continue;
                if (!paragraph.pieces.empty()) {
                    if (auto* last = std::get_if<std::string>(&paragraph.pieces.back())) {
                        *last += collapsed;
                        continue;
                    }
                }
                paragraph.pieces.emplace_back(std::move(collapsed));
            } else if (tei::is_open_named(tokens_[i], "se") && !std::get<XmlOpen>(tokens_[i]).self_closing) {
                CorpusSentence sentence;
                i = this->sentence(i + 1, sentence.elements);
                paragraph.pieces.emplace_back(std::move(sentence));
                if (i == tokens_.size()) break;
            }
        }
        while (!paragraph.pieces.empty()) {
            const auto* last = std::get_if<std::string>(&paragraph.pieces.back());
            if (!last || !trim_white_space(*last).empty()) break;
            paragraph.pieces.pop_back();
        }
        if (!paragraph.pieces.empty()) document_.blocks.emplace_back(std::move(paragraph));
        return i < tokens_.size() ? i + 1 : i;
    }

    // Returns the position of the sentence's close (or the end).
    std::size_t sentence(std::size_t i, std::vector<SentenceElement>& elements) {
        for (; i < tokens_.size() && !is_close_named(tokens_[i], "se"); ++i) {
            if (const XmlText* text = tei::as_text(tokens_[i])) {
                push_sentence_text(elements, collapse_white_space(decode_xml_entities(text->text)));
            } else if (tei::is_open_named(tokens_[i], "w") && !std::get<XmlOpen>(tokens_[i]).self_closing) {
                i = word(i + 1, elements);
                if (i == tokens_.size()) break;
            }
        }
        return i;
    }

    // Returns the position of the word's close (or the end).
    std::size_t word(std::size_t i, std::vector<SentenceElement>& elements) {
        CorpusToken token;
        std::string form;
        for (; i < tokens_.size() && !is_close_named(tokens_[i], "w"); ++i) {
            if (const XmlText* text = tei::as_text(tokens_[i])) {
                form += decode_xml_entities(text->text);
                continue;
            }
            const XmlOpen* open = tei::as_open(tokens_[i]);
            if (!open || open->name != "ana") continue;
            TokenAnalysis analysis;
            analysis.lemma = attr_value(*open, "lex");
            if (auto gr = xml_attr(open->attrs, "gr")) split_grammar(*gr, analysis);
            if (auto sem = xml_attr(open->attrs, "sem")) analysis.semantics = joined_words(*sem, '_');
            token.analyses.push_back(std::move(analysis));
            if (!open->self_closing) {
                auto [text, next] = fb2::nested_element_text(tokens_, i + 1, "ana");
                form += text;
                i = next - 1;
            }
        }
        token.form = collapse_white_space(form);
        elements.emplace_back(std::move(token));
        return i;
    }

    Tokens tokens_;
    CorpusDocument document_;
};

}  // namespace

std::expected<VemraDocument, VemraError> import_rnc(std::string_view text) {
    auto tokens = tokenize_xml(text);
    if (!tokens) return std::unexpected(std::move(tokens.error()));
    return build_epimerismos_document(RncReader(*tokens).read());
}

}  // namespace tolvo::vemra
