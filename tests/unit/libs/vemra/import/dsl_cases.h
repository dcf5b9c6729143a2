// Small dictionaries through the importer for the case tables: a document's
// blocks in the one-line form of doc_builders.h, or the error's display.
// Every document the importer makes must also pass the canonicaliser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "libs/vemra/import/dsl/dsl.h"
#include "libs/vemra/import/tei_cases.h"

namespace tolvo::vemra::test {

struct DslCase {
    std::string input;
    std::string expected;
};

inline void PrintTo(const DslCase& c, std::ostream* out) { *out << c.input; }

inline std::string dsl_imported(std::string_view bytes, std::optional<std::string_view> companion = std::nullopt) {
    auto document = companion ? import_dsl_with_companion(bytes, *companion) : import_dsl(bytes);
    if (!document) return "error: " + vemra_error_display(document.error());
    std::string shown = dump(document->blocks);
    if (auto failure = kanonize_failure(*document)) ADD_FAILURE() << "not canonical: " << *failure << "\n" << shown;
    return document->dialektos + ": " + shown;
}

// The card as the only one of a dictionary: a headword line, then the body
// lines indented.
inline std::string dsl_card(std::string_view headword, std::initializer_list<std::string_view> body) {
    std::string text(headword);
    text += '\n';
    for (std::string_view line : body) {
        text += '\t';
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace tolvo::vemra::test
