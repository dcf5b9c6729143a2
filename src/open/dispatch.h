// The one entry through which a target becomes an opened source.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "open/boxing.h"
#include "open/open_error.h"
#include "open/targets.h"

namespace tolvo {

// Reads the target's options, chooses the reader by directory, scheme
// prefix, file name and content, and boxes what it opens; a source whose
// text was decoded answers "encoding" and "replaced" on its root.
std::expected<OpenedSource, OpenError> open_source(std::string_view target, const OpenOptions& options);

// The tests on file names and contents, for a path that is neither a
// directory nor a scheme.
std::expected<OpenedSource, OpenError> dispatch_file(const std::string& path, const OpenOptions& options,
                                                     SourceOptions& source);

// The targets that read a file of a document format that no plain reader
// takes, only the text model (`koine:notes.rst`, `text:notes.rst`), the
// path shown as messages show it; none for any other file.
std::vector<std::string> text_model_targets(const std::string& path);

// The part of a target that names what it reads: the rest after a scheme
// prefix whose reader is handed the rest ("git:", "mail:", "text:",
// "code:", "corpus:", ...), else the whole target.
std::string_view scheme_rest(std::string_view target);

}  // namespace tolvo
