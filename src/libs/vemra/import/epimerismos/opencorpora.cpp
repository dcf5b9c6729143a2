// OpenCorpora texts: paragraphs of sentences, each with its source text and
// its tokens, a token's variants of analysis as its parsings. The source
// text supplies the spaces and untokenized characters between the tokens.
#include "libs/vemra/import/epimerismos/corpus.h"
#include "libs/vemra/import/epimerismos/epimerismos.h"
#include "libs/vemra/import/epimerismos/reading.h"
#include "libs/vemra/import/fb2/context.h"
#include "libs/vemra/import/tei/context.h"
#include "libs/vemra/import/xml/tokenizer.h"

namespace tolvo::vemra {
namespace {

using namespace epimerismos;

// Each token's form is looked for from where the last one ended; the text
// skipped on the way goes between them, and a form not found takes none.
std::vector<SentenceElement> align_tokens_with_source(std::string_view source, std::vector<CorpusToken> tokens) {
    std::vector<SentenceElement> elements;
    std::size_t p = 0;
    for (CorpusToken& token : tokens) {
        const std::size_t found = source.find(token.form, p);
        if (found != std::string_view::npos) {
            push_sentence_text(elements, source.substr(p, found - p));
            p = found + token.form.size();
        }
        elements.emplace_back(std::move(token));
    }
    push_sentence_text(elements, source.substr(p));
    return elements;
}

class OpenCorporaReader {
public:
    explicit OpenCorporaReader(Tokens tokens) : tokens_(tokens) {}

    CorpusDocument read() {
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            const XmlOpen* open = tei::as_open(tokens_[i]);
            if (!open) continue;
            if (open->name == "text") {
                auto name = decoded_attr_value(*open, "name");
                if (name && !name->empty() && !document_.title) document_.title = std::move(name);
            } else if (open->name == "paragraph" && !open->self_closing) {
                i = paragraph(i + 1);
            }
        }
        return std::move(document_);
    }

private:
    // Each reader returns the position of its element's close (or the end).
    std::size_t paragraph(std::size_t i) {
        CorpusParagraph paragraph;
        for (; i < tokens_.size() && !is_close_named(tokens_[i], "paragraph"); ++i) {
            const XmlOpen* open = tei::as_open(tokens_[i]);
            if (!open || open->name != "sentence") continue;
            if (!paragraph.pieces.empty()) paragraph.pieces.emplace_back(std::string(" "));
            CorpusSentence sentence;
            sentence.id = attr_value(*open, "id");
            if (!open->self_closing) i = this->sentence(i + 1, sentence);
            paragraph.pieces.emplace_back(std::move(sentence));
            if (i == tokens_.size()) break;
        }
        if (!paragraph.pieces.empty()) document_.blocks.emplace_back(std::move(paragraph));
        return i;
    }

    std::size_t sentence(std::size_t i, CorpusSentence& sentence) {
        std::string source;
        std::vector<CorpusToken> tokens;
        for (; i < tokens_.size() && !is_close_named(tokens_[i], "sentence"); ++i) {
            const XmlOpen* open = tei::as_open(tokens_[i]);
            if (!open) continue;
            if (open->name == "source") {
                source.clear();
                if (!open->self_closing) {
                    auto [text, next] = fb2::nested_element_text(tokens_, i + 1, "source");
                    source = std::move(text);
                    i = next - 1;
                }
            } else if (open->name == "token") {
                CorpusToken token;
                token.form = decoded_attr_value(*open, "text").value_or("");
                if (!open->self_closing) i = variants(i + 1, token);
                tokens.push_back(std::move(token));
                if (i == tokens_.size()) break;
            }
        }
        sentence.elements = align_tokens_with_source(source, std::move(tokens));
        return i;
    }

    std::size_t variants(std::size_t i, CorpusToken& token) {
        for (; i < tokens_.size() && !is_close_named(tokens_[i], "token"); ++i) {
            const XmlOpen* open = tei::as_open(tokens_[i]);
            if (!open || open->name != "l") continue;
            TokenAnalysis analysis;
            analysis.lemma = decoded_attr_value(*open, "t");
            std::vector<std::string> grammemes;
            if (!open->self_closing) {
                for (++i; i < tokens_.size() && !is_close_named(tokens_[i], "l"); ++i) {
                    const XmlOpen* g = tei::as_open(tokens_[i]);
                    if (!g || g->name != "g") continue;
                    if (auto v = attr_value(*g, "v")) grammemes.push_back(std::move(*v));
                }
            }
            if (!grammemes.empty()) analysis.part_of_speech = grammemes.front();
            for (std::size_t k = 1; k < grammemes.size(); ++k) {
                analysis.features = analysis.features.value_or("") + (k > 1 ? "," : "") + grammemes[k];
            }
            token.analyses.push_back(std::move(analysis));
            if (i == tokens_.size()) break;
        }
        return i;
    }

    Tokens tokens_;
    CorpusDocument document_;
};

}  // namespace

std::expected<VemraDocument, VemraError> import_opencorpora(std::string_view text) {
    auto tokens = tokenize_xml(text);
    if (!tokens) return std::unexpected(std::move(tokens.error()));
    return build_epimerismos_document(OpenCorporaReader(*tokens).read());
}

}  // namespace tolvo::vemra
