#include "open/koine/imported.h"

namespace tolvo {

std::expected<TextModel, OpenError> imported(KoineResult result, std::string_view context) {
    if (result) return std::move(*result);
    const KoineError& error = result.error();
    // A file the importer could not read carries the system's words below
    // its own, unless they are the same words.
    const std::string message = error.message();
    const std::optional<std::string> cause = error.cause();
    OpenError failure = cause && *cause != message ? OpenError(*cause).within(message) : OpenError(message);
    return std::unexpected(std::move(failure).within(context));
}

std::expected<TextModel, OpenError> imported_after(KoineResult result, std::string_view prefix) {
    std::expected<TextModel, OpenError> model = imported(std::move(result), {});
    if (!model) return std::unexpected(OpenError(std::string(prefix) + model.error().display()));
    return model;
}

}  // namespace tolvo
