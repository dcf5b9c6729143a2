// Documents read by importing them into a vemra document first: the
// "koine:" route, which picks the importer by a named format, the file name
// or the extension, and the "lit:" opener of literary editions.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "open/corpus/options.h"
#include "open/open_error.h"
#include "open/targets.h"
#include "text/model/model.h"

namespace tolvo {

// A "koine:" target: a path with `format=`, `encoding=` and `references=`
// options. A standard set before this route is dropped; the target's own
// lands in `source` for the caller to apply. Gives the bare model.
std::expected<TextModel, OpenError> open_koine(std::string_view target, SourceOptions& source);

// The same for a path read by its whole name, its format named or not; the
// standard in `source` is left as it is.
std::expected<TextModel, OpenError> open_koine_path(const std::string& path, const std::optional<std::string>& format,
                                                    SourceOptions& source);

// A "lit:" target: one literary edition, finished with the prose options
// under the word "lit"; what it does not read is refused with the route that
// does.
std::expected<TextModel, OpenError> open_lit_source(std::string_view target, bool allow_shell, SourceOptions& source);

// The same for a path and its options already parsed.
std::expected<TextModel, OpenError> open_lit_path(const std::string& path, const CorpusOptions& options,
                                                  bool allow_shell, SourceOptions& source);

}  // namespace tolvo
