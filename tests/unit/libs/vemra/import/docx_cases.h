// Word packages built in the tests for the DOCX case tables: a body in the
// main document part and whatever other parts a row needs, stored in a zip
// archive; the import shown as the blocks in the one-line form of
// doc_builders.h, or the error's display. Every document the importer makes
// must also pass the canonicaliser under the dialektos it declares.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/readers/koine_docx/import.h"
#include "libs/vemra/import/tei_cases.h"
#include "support/stored_zip.h"

namespace tolvo::vemra::test {

using Parts = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view kWordNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// The main document part around a body's content.
inline std::string document_part(std::string_view body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document " +
           std::string(kWordNamespaces) + "><w:body>" + std::string(body) +
           "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
}

// A package of the body and the other parts, in that order.
inline std::string docx_package(std::string_view body, Parts parts = {}) {
    parts.insert(parts.begin(), {"word/document.xml", document_part(body)});
    return tolvo::test::stored_zip(parts);
}

// A paragraph of one plain run.
inline std::string para(std::string_view text) {
    return "<w:p><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>";
}

// A paragraph of that style around the content.
inline std::string styled(std::string_view style, std::string_view content) {
    return "<w:p><w:pPr><w:pStyle w:val=\"" + std::string(style) + "\"/></w:pPr>" + std::string(content) + "</w:p>";
}

inline std::string run(std::string_view text) { return "<w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r>"; }

inline std::string shown_docx(const std::expected<VemraDocument, VemraError>& document) {
    if (!document) return "error: " + vemra_error_display(document.error());
    std::string shown = dump(document->blocks);
    if (auto failure = kanonize_failure(*document)) ADD_FAILURE() << "not canonical: " << *failure << "\n" << shown;
    return shown;
}

inline std::string imported_docx(std::string_view package) { return shown_docx(import_docx(package)); }

inline std::string imported_docx_body(std::string_view body, Parts parts = {}) {
    return imported_docx(docx_package(body, std::move(parts)));
}

struct DocxCase {
    std::string name;
    std::string package;
    std::string expected;
};

inline void PrintTo(const DocxCase& c, std::ostream* out) { *out << c.name; }

inline std::string case_name(const ::testing::TestParamInfo<DocxCase>& info) { return info.param.name; }

}  // namespace tolvo::vemra::test
