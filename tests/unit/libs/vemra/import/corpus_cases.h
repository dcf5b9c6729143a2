// Small corpora through the readers for the case tables: a document's blocks
// in the one-line form of doc_builders.h, or the error's display. Every
// document a reader makes must pass the canonicaliser.
#pragma once

#include <string>
#include <string_view>

#include "libs/vemra/import/epimerismos/epimerismos.h"
#include "libs/vemra/import/tei_cases.h"

namespace tolvo::vemra::test {

struct CorpusCase {
    std::string input;
    std::string expected;
};

inline void PrintTo(const CorpusCase& c, std::ostream* out) { *out << c.input; }

using CorpusReader = std::expected<VemraDocument, VemraError> (*)(std::string_view text);

inline std::string corpus_imported(CorpusReader reader, std::string_view text) {
    auto document = reader(text);
    if (!document) return "error: " + vemra_error_display(document.error());
    std::string shown = dump(document->blocks);
    if (auto failure = kanonize_failure(*document)) ADD_FAILURE() << "not canonical: " << *failure << "\n" << shown;
    return document->dialektos + ": " + shown;
}

}  // namespace tolvo::vemra::test
