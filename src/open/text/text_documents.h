// Documents read into the text model: the kind of an office or e-book file,
// the reader of a text document by its extension or content, and the
// "text:" reading of a path.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "open/open_error.h"
#include "open/readers.h"
#include "open/targets.h"
#include "text/model/model.h"

namespace tolvo {

// "docx", "epub", "odt", "uof", "hwp", "hwpx", "doc" or "dsl"; none when the
// name and, for shared extensions, the content name no such document.
std::optional<std::string> document_kind_of(const std::string& path);

// A document of a known kind from its bytes, or its reader's failure under
// the kind's phrase ("as Word: ...").
std::expected<TextModel, OpenError> open_document_of_kind(std::string_view kind, std::string_view bytes,
                                                          const std::string& path, const SourceOptions& options);

// The reference standard of `references=` set on the model.
std::expected<TextModel, OpenError> apply_reference_standard(TextModel model, const SourceOptions& options);

// A text model from document text, by the path's extension, else by the
// text itself; without a path only the content decides. An RTF document is
// given as the file's bytes, undecoded.
std::expected<TextModel, OpenError> read_text_document(std::string_view text, std::optional<std::string_view> path);

// A document file's text as `read_text_document` takes it: an RTF file's own
// bytes (it names its code page itself), any other file decoded, without a
// leading byte-order mark.
std::expected<std::string, OpenError> read_document_text(const std::string& path, SourceOptions& options);

// The "text:" reading of a path; how its text was decoded lands in `options`.
std::expected<OpenedSource, OpenError> open_text_path(const std::string& path, const OpenOptions& open,
                                                      SourceOptions& options);

}  // namespace tolvo
