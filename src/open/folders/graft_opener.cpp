// The opener a document tree calls for each of its files: which reader the
// scheme's word gives the file, and an empty document when that reader fails.
#include <initializer_list>
#include <memory>

#include <sys/stat.h>

#include "core/target/path_parts.h"
#include "files/fs/adapter.h"
#include "open/corpus/options.h"
#include "open/folders/folders.h"
#include "open/koine/routes.h"
#include "open/opened_model.h"
#include "open/source_text.h"
#include "open/text/text_documents.h"
#include "text/readers/koine/detect.h"

namespace tolvo {

namespace {

enum class Word : std::uint8_t { Text, Corpus, Lit };

// What the opener holds, copied when it is made: every file reads with its
// own copy of the options, so that no reading leaves a trace on the next.
struct OpenerState {
    Word word = Word::Text;
    std::string word_text;
    CorpusOptions corpus;  // the target's options, parsed, for "corpus" and "lit"
    SourceOptions source;
    bool allow_shell = false;
};

bool is_one_of(std::string_view extension, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
        if (extension == name) return true;
    return false;
}

// The files the vemra importers read.
bool is_vemra_extension(std::string_view e) { return is_one_of(e, {"vmd", "vmk", "sfm", "fb2", "usfm"}); }

OpenedModel text_reading(const std::string& path, std::string_view e, const std::optional<std::string>& kind,
                         const OpenerState& state) {
    SourceOptions source = state.source;
    if (is_vemra_extension(e)) {
        // By the file's whole name: a '?' in it is no option.
        OpenedModel model = open_koine_path(path, std::nullopt, source);
        if (!model) return model;
        return apply_reference_standard(std::move(*model), source);
    }
    if (kind) {
        std::expected<std::string, OpenError> bytes = read_source_bytes(path);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        return open_document_of_kind(*kind, *bytes, path, source);
    }
    std::expected<std::string, OpenError> text = read_document_text(path, source);
    if (!text) return std::unexpected(std::move(text.error()));
    OpenedModel model = read_text_document(*text, path);
    if (!model) return model;
    OpenedModel referenced = apply_reference_standard(std::move(*model), source);
    if (referenced) referenced->set_source_name(display_path(path));
    return referenced;
}

// Whether the word's reader takes the file; a file it does not take is left
// to the composition.
bool takes(const OpenerState& state, std::string_view e, const std::optional<std::string>& kind) {
    switch (state.word) {
    case Word::Lit:
        return is_vemra_extension(e) || e == "xml";
    case Word::Corpus:
        return is_one_of(e, {"md", "markdown", "htm", "html", "txt", "tex", "xml", "rst", "org", "rtf"}) ||
               is_vemra_extension(e) || kind.has_value();
    case Word::Text:
        return is_vemra_extension(e) || is_one_of(e, {"tex", "rst", "org", "rtf", "xml"}) || kind.has_value();
    }
    return false;
}

// An XML file is a document only in a vocabulary the text model knows.
bool names_known_vocabulary(const std::string& path, const OpenerState& state) {
    SourceOptions source = state.source;
    std::expected<std::string, OpenError> text = read_source_text(path, source);
    return text && detect_koine_format(*text).has_value();
}

OpenedModel read_by_word(const std::string& path, std::string_view e, const std::optional<std::string>& kind,
                         const OpenerState& state) {
    SourceOptions source = state.source;
    if (state.word == Word::Lit) return open_lit_path(path, state.corpus, state.allow_shell, source);
    if (state.word == Word::Corpus) return open_corpus_path(path, state.corpus, state.allow_shell, source);
    return text_reading(path, e, kind, state);
}

// A file whose reading failed still shows as a document, an empty one, so
// that the tree stays whole; why it is empty is kept as its "error".
TextModel unread_document(const std::string& path, const OpenerState& state, const OpenError& error) {
    const std::string shown = display_path(path);
    TextModel empty = TextModel::from_plain_text("");
    empty.set_source_name(shown);
    empty.meta.set("error", state.word_text + ": " + shown + " not read, its fields answer null: " + error.display());
    return empty;
}

std::optional<TextModel> graft_document(const OpenerState& state, const std::string& path) {
    const std::optional<std::string> extension = lower_extension(path);
    if (!extension) return std::nullopt;
    const std::string& e = *extension;
    // Only a regular file is read (a FIFO would wait for a writer), and only
    // within the bound the tree holds every file's content to.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (static_cast<std::uint64_t>(info.st_size) > kFsReadBound) return std::nullopt;
    // Only the literary reader never asks for the kind, which may mean reading the file.
    const std::optional<std::string> kind = state.word == Word::Lit ? std::nullopt : document_kind_of(path);
    if (!takes(state, e, kind)) return std::nullopt;
    if (e == "xml" && !names_known_vocabulary(path, state)) return std::nullopt;
    OpenedModel model = read_by_word(path, e, kind, state);
    if (!model) return unread_document(path, state, model.error());
    return std::move(*model);
}

}  // namespace

std::expected<GraftOpener, OpenError> make_graft_opener(std::string_view word, std::optional<std::string> options,
                                                        bool allow_shell, SourceOptions& source) {
    auto state = std::make_shared<OpenerState>();
    state->word = word == "lit" ? Word::Lit : word == "corpus" ? Word::Corpus : Word::Text;
    state->word_text = std::string(word);
    if (state->word != Word::Text && options) {
        // Every file would fail alike on a bad option: it fails the open.
        auto parsed = state->word == Word::Corpus ? parse_corpus_target("?" + *options, source)
                                                  : parse_lit_target("?" + *options, source);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        state->corpus = std::move(parsed->second);
    }
    state->source = source;
    state->allow_shell = allow_shell;
    return GraftOpener([state](const std::string& path) { return graft_document(*state, path); });
}

}  // namespace tolvo
