#include "open/compose/opening.h"

#include "files/archive/archive.h"
#include "files/fs/adapter.h"
#include "open/compose/compose.h"
#include "open/source_text.h"
#include "relational/postgres/adapter.h"
#include "relational/sqlite/adapter.h"

namespace tolvo {

namespace {

// Opens the host through its readers-table row, so that its messages stay
// the row's, and shows it composed.
template <class Host, class Setup>
std::expected<OpenedSource, OpenError> open_composed(std::string_view row_name, const ReaderInput& input,
                                                     Setup setup) {
    const ReaderRow row = reader_row(row_name);
    std::expected<ReadAdapter, OpenError> read = run_reader(row, input, row_context(row));
    if (!read) return std::unexpected(std::move(read.error()));
    std::unique_ptr<Adapter> host = std::move(*read).plain();
    ComposeAdapter composed = ComposeAdapter::over(std::move(static_cast<Host&>(*host)));
    if (std::expected<void, OpenError> set = setup(composed); !set) return std::unexpected(std::move(set.error()));
    return ReadAdapter(std::move(composed)).boxed(row.qualified);
}

// The target's `encoding=` (its error fails the open) and CSV options.
std::expected<void, OpenError> take_source_options(ComposeAdapter& composed, const SourceOptions& source) {
    std::expected<DecodeOptions, OpenError> decoding = document_decoding(source);
    if (!decoding) return std::unexpected(std::move(decoding.error()));
    composed.decode_options = std::move(*decoding);
    composed.csv_options = source.csv;
    return {};
}

// A directory whose files are read through their paths, in the mode `set_mode` gives.
template <class Mode>
std::expected<OpenedSource, OpenError> open_directory(const std::string& path, const OpenOptions& options,
                                                      SourceOptions& source, Mode set_mode) {
    return open_composed<FsAdapter>("fs", reader_input({}, path, source, options),
                                    [&](ComposeAdapter& composed) -> std::expected<void, OpenError> {
                                        const auto& fs = static_cast<const FsAdapter&>(composed.host());
                                        composed.path_hook = [&fs](NodeId node) { return fs.readable_path(node); };
                                        set_mode(composed);
                                        return take_source_options(composed, source);
                                    });
}

}  // namespace

std::expected<OpenedSource, OpenError> open_grafted_directory(const std::string& path, const OpenOptions& options,
                                                              SourceOptions& source, bool code_models) {
    return open_directory(path, options, source, [&](ComposeAdapter& composed) { composed.code_models = code_models; });
}

std::expected<OpenedSource, OpenError> open_prose_directory(const std::string& path, const OpenOptions& options,
                                                            SourceOptions& source, ReaderHook reader) {
    return open_directory(path, options, source, [&](ComposeAdapter& composed) {
        composed.reader_hook = std::move(reader);
        composed.prose_readers = true;
    });
}

std::expected<OpenedSource, OpenError> open_archive_path(const ReaderInput& input, bool composed) {
    const SourceOptions none;
    const SourceOptions& source = input.source != nullptr ? *input.source : none;
    if (std::expected<DecodeOptions, OpenError> settings = document_decoding(source); !settings)
        return std::unexpected(std::move(settings.error()));
    if (!composed) return open_with("archive", input);
    return open_composed<ArchiveAdapter>("archive", input, [&](ComposeAdapter& composed) {
        return take_source_options(composed, source);
    });
}

std::expected<OpenedSource, OpenError> open_grafted_sqlite(const ReaderInput& input) {
    return open_composed<SqliteAdapter>("sqlite", input,
                                        [](ComposeAdapter&) -> std::expected<void, OpenError> { return {}; });
}

std::expected<OpenedSource, OpenError> open_grafted_postgres(const ReaderInput& input) {
    return open_composed<PostgresAdapter>("postgres", input,
                                          [](ComposeAdapter&) -> std::expected<void, OpenError> { return {}; });
}

}  // namespace tolvo
