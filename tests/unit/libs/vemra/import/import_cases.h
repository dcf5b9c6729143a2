// Small texts through any importer for the case tables: the document's
// dialektos and blocks in the one-line form of doc_builders.h, or the
// error's display. Every document must pass the canonicaliser under the
// dialektos it declares, unless the row names the complaint it draws: an
// importer keeps numbers as the text wrote them, which the canonical form
// may number otherwise.
#pragma once

#include <string>
#include <string_view>

#include "libs/vemra/import/tei_cases.h"

namespace tolvo::vemra::test {

struct ImportCase {
    std::string input;
    std::string expected;
    // The canonicaliser's complaint about the document, when it has one.
    std::string refused = {};
};

inline void PrintTo(const ImportCase& c, std::ostream* out) { *out << c.input; }

template <class Import>
std::string imported_by(Import import, std::string_view text, std::string_view refused = {}) {
    auto document = import(text);
    if (!document) return "error: " + vemra_error_display(document.error());
    std::string shown = dump(document->blocks);
    EXPECT_EQ(kanonize_failure(*document).value_or(""), refused) << shown;
    return document->dialektos + ": " + shown;
}

// `count` copies of `open`, then `inner`, then `count` copies of `close`.
inline std::string nested(std::size_t count, std::string_view open, std::string_view inner, std::string_view close) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += open;
    out += inner;
    for (std::size_t i = 0; i < count; ++i) out += close;
    return out;
}

}  // namespace tolvo::vemra::test
