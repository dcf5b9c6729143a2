// Small TEI texts through the importer for the case tables: a document's
// blocks in the one-line form of doc_builders.h, or the error's display.
// Every document the importer makes must also pass the canonicaliser under
// the dialektos it declares.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "libs/vemra/dialektos/resolve.h"
#include "libs/vemra/dialektos/source.h"
#include "libs/vemra/import/tei/tei.h"
#include "libs/vemra/kanonizo/kanonize.h"
#include "libs/vemra/model/error.h"
#include "libs/vemra/doc_builders.h"

namespace tolvo::vemra::test {

struct TeiCase {
    std::string input;
    std::string expected;
};

inline void PrintTo(const TeiCase& c, std::ostream* out) { *out << c.input; }

// The display of the canonicaliser's complaint, or nothing.
inline std::optional<std::string> kanonize_failure(VemraDocument document) {
    auto dialektos = resolve_dialektos_in(MemorySource{}, document.dialektos);
    if (!dialektos) return vemra_error_display(dialektos.error());
    auto checked = kanonize_document(document, *dialektos, ".");
    if (!checked) return vemra_error_display(checked.error());
    return std::nullopt;
}

inline std::string imported(std::string_view text, std::optional<std::string_view> scheme = std::nullopt) {
    auto document = import_tei(text, scheme);
    if (!document) return "error: " + vemra_error_display(document.error());
    std::string shown = dump(document->blocks);
    if (auto failure = kanonize_failure(*document)) ADD_FAILURE() << "not canonical: " << *failure << "\n" << shown;
    return document->dialektos + ": " + shown;
}

// What a case table row expects: an error's display as it is, blocks after
// the dialektos.
inline std::string shown_as(std::string_view dialektos, const std::string& expected) {
    return expected.starts_with("error: ") ? expected : std::string(dialektos) + ": " + expected;
}

// The fragment as the whole body of a text.
inline std::string imported_body(std::string_view fragment) {
    return imported("<TEI><text><body>" + std::string(fragment) + "</body></text></TEI>");
}

}  // namespace tolvo::vemra::test
