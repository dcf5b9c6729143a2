// Small FictionBook books through the importer for the case tables: a
// document's blocks in the one-line form of doc_builders.h, or the error's
// display. Every document the importer makes must pass the canonicaliser.
#pragma once

#include <string>
#include <string_view>

#include "libs/vemra/import/fb2/fb2.h"
#include "libs/vemra/import/tei_cases.h"

namespace tolvo::vemra::test {

struct Fb2Case {
    std::string input;
    std::string expected;
};

inline void PrintTo(const Fb2Case& c, std::ostream* out) { *out << c.input; }

inline std::string fb2_imported(std::string_view text) {
    auto document = import_fb2(text);
    if (!document) return "error: " + vemra_error_display(document.error());
    std::string shown = dump(document->blocks);
    if (auto failure = kanonize_failure(*document)) ADD_FAILURE() << "not canonical: " << *failure << "\n" << shown;
    return document->dialektos + ": " + shown;
}

// The fragment as the whole main body of a book.
inline std::string fb2_body(std::string_view fragment) {
    return "<FictionBook><body>" + std::string(fragment) + "</body></FictionBook>";
}

}  // namespace tolvo::vemra::test
