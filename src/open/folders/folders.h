// Folders read through a prose scheme ("text:", "corpus:", "lit:"): a folder
// of CoNLL-U files is one treebank; any other folder of documents is its file
// tree with each document grafted under its file as a text model, read by
// the reader the scheme names with the options the target carries.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "open/boxing.h"
#include "open/open_error.h"
#include "open/targets.h"
#include "text/model/model.h"

namespace tolvo {

// Whether the folder, or a folder under it, holds a readable .conllu file.
bool holds_conllu_files(const std::string& path);

// Whether the folder, or a folder under it (links followed, each folder
// visited once), holds a file a prose reader reads.
bool holds_prose_document(const std::string& path);

// A "corpus:" or "lit:" target in its folder form.
struct ProseDirectory {
    std::string path;
    std::optional<std::string> options;  // the text after the first '?'
};

// The folder form when the path before the first '?' is a folder that holds
// no .conllu file but holds a prose document; otherwise the single-source
// reader takes the target.
std::optional<ProseDirectory> split_prose_directory(std::string_view target);

// One text model (a treebank) from the .conllu files under the folder.
std::expected<TextModel, OpenError> open_treebank_directory(const std::string& path, const SourceOptions& source);

// For one file's path: the text model grafted under its node, or none when
// the file is left to the composition's own readers.
using GraftOpener = std::function<std::optional<TextModel>(const std::string& path)>;

// The opener of a scheme's word ("text", "corpus", "lit") with the target's
// options, which are checked once here rather than at every file; a corpus
// or literary `encoding=` lands in `source`, for the files the tree reads
// itself. The opener reads with its own copy of `source`.
std::expected<GraftOpener, OpenError> make_graft_opener(std::string_view word, std::optional<std::string> options,
                                                        bool allow_shell, SourceOptions& source);

// The folder's file tree with the opener's documents grafted in.
std::expected<OpenedSource, OpenError> open_document_tree(const std::string& path, bool include_hidden,
                                                          bool honour_ignore_files, GraftOpener opener,
                                                          SourceOptions& source);

// "text:" over a folder: a treebank when it holds .conllu files, else its
// document tree.
std::expected<OpenedSource, OpenError> open_text_directory(const std::string& path, const OpenOptions& options,
                                                           SourceOptions& source);

// "corpus:" and "lit:" targets: the folder form, else the reader's row.
std::expected<OpenedSource, OpenError> open_prose_target(std::string_view word, std::string_view row,
                                                         const std::string& rest, const OpenOptions& options,
                                                         SourceOptions& source);

}  // namespace tolvo
