// Sources opened with their leaves' documents grafted in.
#pragma once

#include <expected>
#include <string>

#include "open/boxing.h"
#include "open/compose/compose.h"
#include "open/open_error.h"
#include "open/readers.h"
#include "open/targets.h"

namespace tolvo {

// A directory whose files' documents are grafted under them; with
// `code_models` source files become code models rather than syntax trees.
std::expected<OpenedSource, OpenError> open_grafted_directory(const std::string& path, const OpenOptions& options,
                                                              SourceOptions& source, bool code_models);

// A directory read as documents: every file is offered to `reader` first,
// and the composition's own readers read prose formats as prose.
std::expected<OpenedSource, OpenError> open_prose_directory(const std::string& path, const OpenOptions& options,
                                                            SourceOptions& source, ReaderHook reader);

// An archive, its members' documents grafted under them when `composed`;
// the target's `encoding=` is checked first, so that its refusal stands alone.
std::expected<OpenedSource, OpenError> open_archive_path(const ReaderInput& input, bool composed);

// A SQLite database whose text cells holding documents are grafted.
std::expected<OpenedSource, OpenError> open_grafted_sqlite(const ReaderInput& input);

// A PostgreSQL database whose text cells holding documents are grafted.
std::expected<OpenedSource, OpenError> open_grafted_postgres(const ReaderInput& input);

}  // namespace tolvo
