// The options of "corpus:" and "lit:" targets and their application to a
// model.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "open/open_error.h"
#include "open/targets.h"
#include "text/model/model.h"

namespace tolvo {

struct CorpusOptions {
    std::optional<std::string> conllu, sentences, annotate, cast, places, modernize, notes, format;
    std::optional<std::string> scheme;  // "lit:" alone: handed to the importer unchanged
    std::vector<std::string> nodix;
};

// What taking one option gives: nothing, or why the option is refused.
using OptionStep = std::expected<void, OpenError>;

// Calls `apply` with every piece of an options text split at '&', empty
// pieces included, left to right; the first failure ends the walk.
template <class Apply>
OptionStep each_option_piece(std::string_view options, Apply apply) {
    for (std::size_t start = 0;;) {
        const std::size_t amp = options.find('&', start);
        const std::string_view piece = options.substr(start, amp == std::string_view::npos ? amp : amp - start);
        if (OptionStep applied = apply(piece); !applied) return applied;
        if (amp == std::string_view::npos) return {};
        start = amp + 1;
    }
}

// The path before the first '?' and the options after it; an unknown or
// malformed option is refused. `encoding=` lands in `source`.
std::expected<std::pair<std::string, CorpusOptions>, OpenError> parse_corpus_target(std::string_view target,
                                                                                     SourceOptions& source);

// The same for a "lit:" target, whose `format=` names the import kind and
// whose `scheme=` goes to the importer.
std::expected<std::pair<std::string, CorpusOptions>, OpenError> parse_lit_target(std::string_view target,
                                                                                  SourceOptions& source);

// The prose options in their fixed order: notes, modernization, the
// sentences or annotation or segmentation, then cast and places. `word`
// heads the messages ("corpus", "lit").
std::expected<TextModel, OpenError> apply_corpus_options(TextModel model, const CorpusOptions& options,
                                                         bool allow_shell, std::string_view word,
                                                         SourceOptions& source);

// Modernization, cast and places of a treebank; the prose options do not apply.
std::expected<TextModel, OpenError> finish_treebank(TextModel model, const CorpusOptions& options);

// A "corpus:" target: a treebank file or directory, or prose from any
// document the readers know, with its options applied.
std::expected<TextModel, OpenError> open_corpus(std::string_view target, bool allow_shell, SourceOptions& source);
// The same for a path and its options already parsed, so that a file whose
// name holds a '?' is read by its whole name.
std::expected<TextModel, OpenError> open_corpus_path(const std::string& path, const CorpusOptions& options,
                                                     bool allow_shell, SourceOptions& source);

}  // namespace tolvo
