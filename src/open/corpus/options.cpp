#include "core/encoding/encoding.h"
#include "core/syntax/token.h"
#include "open/corpus/options.h"

namespace tolvo {

namespace {

using Parsed = std::expected<std::pair<std::string, CorpusOptions>, OpenError>;

OptionStep refuse(std::string message) { return std::unexpected(OpenError(std::move(message))); }

// The slot of a prose option both readers keep as its last value.
std::optional<std::string>* prose_slot(CorpusOptions& o, std::string_view key) {
    if (key == "cast") return &o.cast;
    if (key == "notes") return &o.notes;
    if (key == "conllu") return &o.conllu;
    if (key == "places") return &o.places;
    if (key == "annotate") return &o.annotate;
    if (key == "sentences") return &o.sentences;
    if (key == "modernize") return &o.modernize;
    return nullptr;
}

// Splits the target at its first '?' and hands each option piece, split at
// its first '=', to `apply`; a piece without '=' is given no value.
template <class Apply>
Parsed parse_options(std::string_view target, Apply apply) {
    const std::size_t question = target.find('?');
    std::pair<std::string, CorpusOptions> out{std::string(target.substr(0, question)), {}};
    if (question == std::string_view::npos) return out;
    OptionStep parsed = each_option_piece(target.substr(question + 1), [&](std::string_view piece) -> OptionStep {
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos) return apply(out.second, piece, piece, std::optional<std::string>());
        return apply(out.second, piece, piece.substr(0, eq), std::optional<std::string>(piece.substr(eq + 1)));
    });
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    return out;
}

}  // namespace

Parsed parse_corpus_target(std::string_view target, SourceOptions& source) {
    return parse_options(target, [&](CorpusOptions& o, std::string_view piece, std::string_view key,
                                     const std::optional<std::string>& value) -> OptionStep {
        std::optional<std::string>* slot = prose_slot(o, key);
        const bool other = key == "nodix" || key == "format" || key == "encoding" || key == "references";
        if (!value || (!slot && !other)) {
            return refuse("unknown corpus option " + debug_quote_text(piece) +
                          " — supported: conllu=, sentences=, annotate=, nodix=, cast=, places=, modernize=, notes=, "
                          "format=, encoding=, references=");
        }
        if (slot) {
            *slot = *value;
        } else if (key == "nodix") {
            o.nodix.push_back(*value);
        } else if (key == "format") {
            if (*value != "conllu")
                return refuse("corpus: format=" + *value + " is not a treebank format — format= takes conllu");
            o.format = *value;
        } else if (key == "references") {
            return set_reference_standard(*value, source);
        } else {
            if (!encoding_for_label(*value)) return refuse("unknown encoding label " + *value);
            source.encoding = *value;
        }
        return {};
    });
}

Parsed parse_lit_target(std::string_view target, SourceOptions& source) {
    return parse_options(target, [&](CorpusOptions& o, std::string_view piece, std::string_view key,
                                     const std::optional<std::string>& value) -> OptionStep {
        std::optional<std::string>* slot = prose_slot(o, key);
        if (key == "format") slot = &o.format;
        if (key == "scheme") slot = &o.scheme;
        if (!value || (!slot && key != "nodix" && key != "encoding")) {
            return refuse("unknown lit option " + debug_quote_text(piece) +
                          " — supported: conllu=, sentences=, annotate=, nodix=, cast=, places=, format=, scheme=, "
                          "modernize=, notes=, encoding=");
        }
        if (slot) {
            *slot = *value;
        } else if (key == "nodix") {
            o.nodix.push_back(*value);
        } else {
            if (!encoding_for_label(*value)) return refuse("unknown encoding label " + debug_quote_text(*value));
            source.encoding = *value;
        }
        return {};
    });
}

}  // namespace tolvo
