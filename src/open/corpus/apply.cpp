#include <variant>

#include "core/io/read_file.h"
#include "libs/plexadon/bond_file.h"
#include "open/corpus/annotator.h"
#include "open/corpus/options.h"
#include "open/opened_model.h"
#include "text/cast/cast.h"

namespace tolvo {
namespace {

// A side file decoded by the target's label; the failure as "reading PATH as WHAT: ...".
std::expected<std::string, OpenError> read_side_file(const std::string& path, std::string_view what,
                                                     const SourceOptions& source) {
    std::expected<DecodedSource, FileDecodeFailure> decoded = read_file_decoded(path, source.encoding);
    if (!decoded) {
        const FileDecodeFailure& f = decoded.error();
        const std::string text = std::holds_alternative<FileReadError>(f) ? std::get<FileReadError>(f).message()
                                                                          : std::get<SourceDecodeError>(f).message();
        return std::unexpected(OpenError("reading " + display_path(path) + " as " + std::string(what) + ": " + text));
    }
    remove_byte_order_mark(decoded->text);
    return std::move(decoded->text);
}

std::optional<std::string> modernize(TextModel& model, const CorpusOptions& o) {
    if (!o.modernize) return std::nullopt;
    return model.set_modernize_scheme(*o.modernize);
}

std::optional<std::string> attach_table(TextModel& model, const std::optional<std::string>& path, bool cast,
                                        std::string_view word) {
    if (!path) return std::nullopt;
    const std::string table = cast ? "cast" : "places";
    std::expected<std::vector<CastEntry>, std::string> entries = read_cast_table(*path);
    if (!entries)
        return std::string(word) + ": reading the " + table + " table " + display_path(*path) + ": " + entries.error();
    std::optional<std::string> error = cast ? model.attach_cast(*entries) : model.attach_places(*entries);
    if (error) return std::string(word) + ": " + *error;
    return std::nullopt;
}

OpenedModel attach_cast_and_places(TextModel model, const CorpusOptions& o, std::string_view word) {
    if (std::optional<std::string> error = attach_table(model, o.cast, true, word))
        return unopened(std::move(*error));
    if (std::optional<std::string> error = attach_table(model, o.places, false, word))
        return unopened(std::move(*error));
    return model;
}

std::optional<std::string> segment(TextModel& model, const CorpusOptions& o) {
    if (o.nodix.empty()) {
        model.segment_sentences(std::nullopt);
        return std::nullopt;
    }
    plexadon::BondSet bonds;
    for (const std::string& path : o.nodix) {
        std::expected<plexadon::BondSet, std::string> file = plexadon::load_bond_file(path);
        if (!file) return "reading " + display_path(path) + ": " + file.error();
        bonds.merge(*file);
        bonds.rebuild_pattern_set();
    }
    model.segment_sentences(std::move(bonds));
    return std::nullopt;
}

}  // namespace

OpenedModel apply_corpus_options(TextModel model, const CorpusOptions& o, bool allow_shell, std::string_view word,
                                 SourceOptions& source) {
    const std::string src(word);
    if (o.notes) {
        if (*o.notes != "omit")
            return unopened(src + ": notes=" + *o.notes +
                            " — notes= takes omit (a note is part of the text by default)");
        model.omit_notes(true);
    }
    if (std::optional<std::string> error = modernize(model, o)) return unopened(src + ": " + *error);
    if (o.sentences) {
        if (o.conllu || o.annotate)
            return unopened(src +
                            ": sentences= is a given segmentation of its own; it takes neither conllu= nor annotate=");
        if (!o.nodix.empty())
            return unopened(src + ": sentences= gives the sentences as they are; nodix= does not apply");
        std::expected<std::string, OpenError> text = read_side_file(*o.sentences, "sentences", source);
        if (!text) return std::unexpected(std::move(text.error()));
        if (std::optional<std::string> error = model.set_sentences(*text))
            return unopened(src + ": " + display_path(*o.sentences) + ": " + *error);
    } else if (o.conllu && o.annotate) {
        return unopened(src + ": takes conllu= or annotate=, not both");
    } else if (o.conllu) {
        std::expected<std::string, OpenError> text = read_side_file(*o.conllu, "CoNLL-U", source);
        if (!text) return std::unexpected(std::move(text.error()));
        if (std::optional<std::string> error = model.annotate_conllu(*text)) return unopened(src + ": " + *error);
    } else if (o.annotate) {
        if (!allow_shell)
            return unopened(src + ": annotate= runs a command, which no call allows from Python; run the annotator "
                                  "yourself and give its CoNLL-U output with conllu=FILE");
        std::expected<std::string, std::string> output = run_annotator(*o.annotate, model.prose_texts());
        if (!output) return unopened(std::move(output.error()));
        if (std::optional<std::string> error = model.annotate_conllu(*output)) return unopened(src + ": " + *error);
    } else if (std::optional<std::string> error = segment(model, o)) {
        return unopened(std::move(*error));
    }
    return attach_cast_and_places(std::move(model), o, word);
}

OpenedModel finish_treebank(TextModel model, const CorpusOptions& o) {
    if (std::optional<std::string> error = modernize(model, o)) return unopened("corpus: " + *error);
    return attach_cast_and_places(std::move(model), o, "corpus");
}

}  // namespace tolvo
