#include "text/readers/koine/koine.h"

namespace tolvo {
namespace {

// Printed as it stands, whatever keys the failing operation accepts.
constexpr std::string_view kKnownFormats =
    " \u2014 known: md, html, rst, org, djot, tei, docbook, jats, usx, osis, fb2, usfm, docx, dsl, vmd";

}  // namespace

std::string KoineError::message() const {
    if (const auto* e = std::get_if<vemra::VemraError>(&value)) return vemra::vemra_error_display(*e);
    if (std::holds_alternative<Definition>(value)) return "input is an vemra dialektos definition, not a document";
    if (const auto* io = std::get_if<Io>(&value)) return io->text;
    std::string text = "unknown koine format ";
    text += std::get<UnknownFormat>(value).key;
    text += kKnownFormats;
    return text;
}

std::optional<std::string> KoineError::cause() const {
    if (const auto* io = std::get_if<Io>(&value)) return io->text;
    return std::nullopt;
}

}  // namespace tolvo
