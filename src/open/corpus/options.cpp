#include "core/encoding/encoding.h"
#include "core/syntax/token.h"
#include "open/corpus/options.h"

namespace tolvo {

std::expected<std::pair<std::string, CorpusOptions>, OpenError> parse_corpus_target(std::string_view target,
                                                                                     SourceOptions& source) {
    const std::size_t question = target.find('?');
    std::pair<std::string, CorpusOptions> out{std::string(target.substr(0, question)), {}};
    if (question == std::string_view::npos) return out;
    CorpusOptions& o = out.second;
    std::string_view rest = target.substr(question + 1);
    for (std::size_t start = 0;;) {
        const std::size_t amp = rest.find('&', start);
        const std::string_view piece = rest.substr(start, amp == std::string_view::npos ? amp : amp - start);
        const std::size_t eq = piece.find('=');
        const std::string_view key = piece.substr(0, eq);
        const std::string value(eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1));
        std::optional<std::string>* slot = nullptr;
        if (key == "cast") slot = &o.cast;
        else if (key == "notes") slot = &o.notes;
        else if (key == "conllu") slot = &o.conllu;
        else if (key == "places") slot = &o.places;
        else if (key == "annotate") slot = &o.annotate;
        else if (key == "sentences") slot = &o.sentences;
        else if (key == "modernize") slot = &o.modernize;
        const bool other = key == "nodix" || key == "format" || key == "encoding" || key == "references";
        if (eq == std::string_view::npos || (!slot && !other)) {
            return std::unexpected(OpenError(
                "unknown corpus option " + debug_quote_text(piece) +
                " — supported: conllu=, sentences=, annotate=, nodix=, cast=, places=, modernize=, notes=, "
                "format=, encoding=, references="));
        }
        if (slot) {
            *slot = value;
        } else if (key == "nodix") {
            o.nodix.push_back(value);
        } else if (key == "format") {
            if (value != "conllu")
                return std::unexpected(
                    OpenError("corpus: format=" + value + " is not a treebank format — format= takes conllu"));
            o.format = value;
        } else if (key == "references") {
            if (auto set = set_reference_standard(value, source); !set) return std::unexpected(std::move(set.error()));
        } else {
            if (!encoding_for_label(value)) return std::unexpected(OpenError("unknown encoding label " + value));
            source.encoding = value;
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return out;
}

}  // namespace tolvo
