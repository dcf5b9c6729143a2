// The "corpus:" reader: a treebank is its own annotation; prose is read by
// the reader its file calls for and then segmented or annotated.
#include <filesystem>

#include "core/io/read_file.h"
#include "core/target/path_parts.h"
#include "open/content_tests.h"
#include "open/corpus/options.h"
#include "open/corpus/treebank_dir.h"
#include "open/koine/routes.h"
#include "open/opened_model.h"
#include "open/source_text.h"
#include "open/text/text_documents.h"
#include "text/readers/conllu/parse.h"
#include "text/readers/conllu/read.h"

namespace tolvo {
namespace {

std::optional<OpenError> refuse_annotation(const std::string& shown, const CorpusOptions& o) {
    if (!o.conllu && !o.annotate) return std::nullopt;
    return OpenError("corpus: " + shown + " is its own annotation — conllu= and annotate= apply to prose");
}

OpenedModel treebank_text(const std::string& shown, std::string_view text, const CorpusOptions& o) {
    std::expected<TextModel, std::string> model = TextModel::from_conllu_corpus(text);
    if (!model) return unopened("reading " + shown + " as CoNLL-U: " + model.error());
    model->set_source_name(shown);
    return finish_treebank(std::move(*model), o);
}

OpenedModel treebank_directory(const std::string& path, const std::string& shown, const CorpusOptions& o,
                               const SourceOptions& source) {
    if (std::optional<OpenError> refused = refuse_annotation(shown, o)) return std::unexpected(std::move(*refused));
    std::expected<DecodeOptions, OpenError> settings = document_decoding(source);
    if (!settings) return std::unexpected(std::move(settings.error()));
    std::expected<std::vector<TreebankFile>, std::string> files = read_treebank_dir(path, source.encoding);
    if (!files) return unopened("corpus: over a directory reads its treebank — " + files.error());
    std::vector<ConlluSource> sources;
    sources.reserve(files->size());
    for (const TreebankFile& f : *files) sources.push_back(ConlluSource{f.name, f.text});
    std::expected<TextModel, std::string> model = read_conllu(sources, true);
    if (!model) return unopened("reading " + shown + " as CoNLL-U: " + model.error());
    model->set_source_name(shown);
    return finish_treebank(std::move(*model), o);
}

OpenedModel prose(TextModel model, const CorpusOptions& o, bool allow_shell, SourceOptions& source) {
    OpenedModel referenced = apply_reference_standard(std::move(model), source);
    if (!referenced) return referenced;
    return apply_corpus_options(std::move(*referenced), o, allow_shell, "corpus", source);
}

// A document the koine route imports, as prose.
OpenedModel imported_prose(const std::string& path, const CorpusOptions& o, bool allow_shell, SourceOptions& source) {
    OpenedModel model = open_koine_path(path, std::nullopt, source);
    if (!model) return model;
    return prose(std::move(*model), o, allow_shell, source);
}

}  // namespace

OpenedModel open_corpus(std::string_view target, bool allow_shell, SourceOptions& source) {
    auto parsed = parse_corpus_target(target, source);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    return open_corpus_path(parsed->first, parsed->second, allow_shell, source);
}

OpenedModel open_corpus_path(const std::string& path, const CorpusOptions& o, bool allow_shell, SourceOptions& source) {
    const std::string shown = display_path(path);
    const std::string extension = lower_extension(path).value_or("");
    if (extension == "ofd")
        return unopened("corpus: needs a prose reading, and an OFD's is line geometry — text:" + shown +
                        " reads its lines");
    std::error_code error;
    const bool directory = path != "-" && std::filesystem::is_directory(path, error);
    const std::optional<std::string> kind = directory || path == "-" ? std::nullopt : document_kind_of(path);
    if (!directory && path != "-" && !kind && looks_like_archive(path))
        return unopened("corpus: over an archive is not supported yet — mount it as text:" + shown +
                        ", or corpus: one member");
    if (extension == "pdf")
        return unopened("corpus: needs a prose reading, and a PDF's is line geometry — text:" + shown +
                        " reads its lines");
    if (o.format || extension == "conllu" || extension == "conllup") {
        if (std::optional<OpenError> refused = refuse_annotation(shown, o)) return std::unexpected(std::move(*refused));
        std::expected<std::string, OpenError> text = read_source_text(path, source);
        if (!text) return std::unexpected(std::move(text.error()));
        return treebank_text(shown, *text, o);
    }
    if (directory) return treebank_directory(path, shown, o, source);
    if (extension == "vmd" || extension == "vmk" || extension == "sfm" || extension == "usfm")
        return imported_prose(path, o, allow_shell, source);
    if (kind) {
        std::expected<std::string, OpenError> bytes = read_source_bytes(path);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        OpenedModel model = open_document_of_kind(*kind, *bytes, path, source);
        if (!model) return std::unexpected(std::move(model.error()).within("reading " + shown));
        return apply_corpus_options(std::move(*model), o, allow_shell, "corpus", source);
    }
    std::expected<std::string, OpenError> text = read_source_text(path, source);
    if (!text) return std::unexpected(std::move(text.error()));
    remove_byte_order_mark(*text);
    if (looks_like_xml(path, *text)) return imported_prose(path, o, allow_shell, source);
    if (!lower_extension(path) && looks_like_conllu(*text)) {
        if (std::optional<OpenError> refused = refuse_annotation(shown, o)) return std::unexpected(std::move(*refused));
        return treebank_text(shown, *text, o);
    }
    OpenedModel model = read_text_document(*text, path);
    if (!model) return model;
    model->set_source_name(shown);
    return prose(std::move(*model), o, allow_shell, source);
}

}  // namespace tolvo
