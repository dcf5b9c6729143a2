// The openers of folders read through a prose scheme: the treebank of a
// folder of CoNLL-U files, and the document tree of any other folder.
#include <sys/stat.h>

#include "open/compose/opening.h"
#include "open/corpus/treebank_dir.h"
#include "open/folders/folders.h"
#include "open/readers.h"
#include "open/source_text.h"

namespace tolvo {

namespace {

std::expected<OpenedSource, OpenError> opener_tree(std::string_view word, std::optional<std::string> options_text,
                                                   const std::string& path, const OpenOptions& options,
                                                   SourceOptions& source) {
    std::expected<GraftOpener, OpenError> opener =
        make_graft_opener(word, std::move(options_text), options.allow_shell, source);
    if (!opener) return std::unexpected(std::move(opener.error()));
    return open_document_tree(path, options.hidden, !options.no_ignore, std::move(*opener), source);
}

}  // namespace

std::expected<TextModel, OpenError> open_treebank_directory(const std::string& path, const SourceOptions& source) {
    std::expected<DecodeOptions, OpenError> settings = document_decoding(source);
    if (!settings) return std::unexpected(std::move(settings.error()));
    std::expected<std::vector<TreebankFile>, std::string> files = read_treebank_dir(path, source.encoding);
    if (!files) return std::unexpected(OpenError("text: over a directory reads its treebank — " + files.error()));
    std::vector<ConlluSource> documents;
    documents.reserve(files->size());
    for (const TreebankFile& file : *files) documents.push_back(ConlluSource{file.name, file.text});
    const std::string shown = display_path(path);
    std::expected<TextModel, std::string> model = TextModel::from_conllu_documents(documents);
    if (!model) return std::unexpected(OpenError("reading " + shown + " as CoNLL-U: " + model.error()));
    model->set_source_name(shown);
    return std::move(*model);
}

std::expected<OpenedSource, OpenError> open_document_tree(const std::string& path, bool include_hidden,
                                                          bool honour_ignore_files, GraftOpener opener,
                                                          SourceOptions& source) {
    OpenOptions walk;
    walk.hidden = include_hidden;
    walk.no_ignore = !honour_ignore_files;
    ReaderHook reader = [opener = std::move(opener)](const std::string& file) -> std::optional<GraftedDocument> {
        std::optional<TextModel> model = opener(file);
        if (!model) return std::nullopt;
        return GraftedDocument::of(GraftKind::Text, std::move(*model));
    };
    return open_prose_directory(path, walk, source, std::move(reader));
}

std::expected<OpenedSource, OpenError> open_text_directory(const std::string& path, const OpenOptions& options,
                                                           SourceOptions& source) {
    if (!holds_conllu_files(path)) return opener_tree("text", std::nullopt, path, options, source);
    std::expected<TextModel, OpenError> model = open_treebank_directory(path, source);
    if (!model) return std::unexpected(std::move(model.error()));
    return ReadAdapter(std::move(*model)).boxed(reader_row("text-reading").qualified);
}

std::expected<OpenedSource, OpenError> open_prose_target(std::string_view word, std::string_view row,
                                                         const std::string& rest, const OpenOptions& options,
                                                         SourceOptions& source) {
    if (std::optional<ProseDirectory> folder = split_prose_directory(rest))
        return opener_tree(word, std::move(folder->options), folder->path, options, source);
    return open_with(row, reader_input({}, rest, source, options));
}

}  // namespace tolvo
