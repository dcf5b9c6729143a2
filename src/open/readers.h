// The readers table: one row for every reader that the dispatcher or a
// format name calls. A row whose reader is not built yet keeps its place and
// answers "the U adapter is not available yet" under its context; building
// the reader means filling in the row's function.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "core/io/read_file.h"
#include "open/boxing.h"
#include "open/open_error.h"
#include "open/targets.h"

namespace tolvo {

struct RefsConfig;

// What a reader receives.
struct ReaderInput {
    std::string_view content;  // the decoded text, or a binary reader's bytes
    std::string_view target;   // the file path, or what a scheme hands on
    // The target's options; none for a text given with a format name (CSV
    // then reads with the format's delimiter and no options, tolerantly).
    const SourceOptions* source = nullptr;
    const OpenOptions* open = nullptr;
    char delimiter = 0;          // CSV: ',' or tab, by the file name or the format name
    bool member_keys = false;    // JSON family: the member-key mode
    std::string_view extension;  // code models: the language's extension
    const RefsConfig* refs = nullptr;  // databases: reference fields a refs file names
    // Firebase: reference field to container key, from a refs file.
    const std::map<std::string, std::string>* container_refs = nullptr;
    // The caller drops the content once it is read: a reader may give the
    // memory of what it has read back as it goes (it then reads as zeros).
    bool consumed = false;
    // The content is text known to be valid UTF-8, checked or decoded as a whole.
    bool utf8 = false;
    // With `consumed`, the bytes holding the content, when the caller has
    // them: a reader may take their string (move from it) and keep it as its
    // own memory, or hand a mapping's passed pages back; the content must
    // then not be read once the reader returns.
    SourceBytes* owner = nullptr;
    // The text is a file's, read whole under a format name: a table then refuses a header that
    // lacks its delimiter, as an open of the same file does.
    bool whole_file = false;
};

// The input of a reader an open calls.
ReaderInput reader_input(std::string_view content, std::string_view target, const SourceOptions& source,
                         const OpenOptions& options);

// The reader's adapter, or its own message (the row adds the context).
using Reader = std::expected<ReadAdapter, std::string> (*)(const ReaderInput& input);

struct ReaderRow {
    std::string_view name;       // how the dispatcher and the format names ask for it
    std::string_view qualified;  // the adapter type it makes, which names its kind
    std::string_view context;    // the layer over its failures; "{}" stands for a path or extension
    Reader read;                 // nullptr until the reader exists
};

// The row of that name; every name the dispatcher and the format names use
// has one.
ReaderRow reader_row(std::string_view name);

// The row's context with "{}" replaced by `filler`.
std::string row_context(const ReaderRow& row, std::string_view filler = {});

// Runs the row's reader; its failure, or the absence of a reader, under
// `context`.
std::expected<ReadAdapter, OpenError> run_reader(const ReaderRow& row, const ReaderInput& input,
                                                 std::string_view context);

// Opens a source through the named row, under the row's context, boxed as
// the row's type.
std::expected<OpenedSource, OpenError> open_with(std::string_view name, const ReaderInput& input,
                                                 std::string_view filler = {});

// JSON, and when that fails JSON Lines; the JSON error if both fail.
std::expected<OpenedSource, OpenError> open_json_or_lines(const ReaderInput& input);

}  // namespace tolvo
