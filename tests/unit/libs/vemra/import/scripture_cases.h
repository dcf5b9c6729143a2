// Scripture texts through the USX, USFM and OSIS importers for the case
// tables: a document's blocks in the one-line form of doc_builders.h, or the
// error's display. Every document must also pass the canonicaliser under the
// dialektos it declares.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <string_view>

#include "libs/vemra/import/tei_cases.h"

namespace tolvo::vemra::test {

using Importer = std::expected<VemraDocument, VemraError> (*)(std::string_view);

struct ScriptureCase {
    std::string input;
    std::string expected;
};

inline void PrintTo(const ScriptureCase& c, std::ostream* out) { *out << c.input; }

// The one-line form of a book division holding the blocks; an expected
// error stays as it is.
inline std::string in_book(std::string_view code, const std::string& blocks) {
    if (blocks.starts_with("error: ")) return blocks;
    return "[# <\"" + std::string(code) + "\">" + (blocks.empty() ? "" : " ") + blocks + "]";
}

inline std::string imported_with(Importer import, std::string_view text) {
    auto document = import(text);
    if (!document) return "error: " + vemra_error_display(document.error());
    std::string shown = dump(document->blocks);
    if (auto failure = kanonize_failure(*document)) ADD_FAILURE() << "not canonical: " << *failure << "\n" << shown;
    EXPECT_EQ(document->dialektos, "ve-usfm");
    return shown;
}

}  // namespace tolvo::vemra::test
