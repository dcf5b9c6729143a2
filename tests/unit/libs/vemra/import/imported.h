// What an importer's case table compares: the blocks of the document it
// made in the one-line form of doc_builders.h, or "error: " and the error's
// display. Every document must declare the importer's dialektos and
// kanonize under it; the form that takes the importer and the text also
// checks that every sim but the quotation ">" mirrors its brackets and that
// no sim is of an unknown kind.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <string_view>

#include "libs/vemra/dialektos/resolve.h"
#include "libs/vemra/doc_builders.h"
#include "libs/vemra/kanonizo/kanonize.h"
#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra::test {

inline bool brackets_as_imported(const std::vector<EndoNode>& nodes);

inline bool brackets_as_imported(const std::vector<ParaNode>& blocks) {
    for (const ParaNode& node : blocks) {
        if (const auto* p = node.node.get_if<para::Paragraph>()) {
            if (!brackets_as_imported(p->content)) return false;
        } else if (const auto* b = node.node.get_if<para::SimBlock>()) {
            if (b->bracket_matching != (b->sim == ">" ? 0 : 1)) return false;
            if (!brackets_as_imported(b->lemma()) || !brackets_as_imported(b->grammata)) return false;
        }
    }
    return true;
}

inline bool brackets_as_imported(const std::vector<EndoNode>& nodes) {
    for (const EndoNode& node : nodes) {
        if (const auto* s = node.node.get_if<endo::SimSpan>()) {
            if (s->bracket_matching != 1 || !brackets_as_imported(s->grammata)) return false;
        }
    }
    return true;
}

inline std::string imported(const std::expected<VemraDocument, VemraError>& result, std::string_view dialektos_name) {
    if (!result) return "error: " + vemra_error_display(result.error());
    EXPECT_EQ(result->dialektos, dialektos_name);
    EXPECT_FALSE(result->version);
    auto dialektos = resolve_dialektos_in(MemorySource{}, dialektos_name);
    EXPECT_TRUE(dialektos);
    if (dialektos) {
        VemraDocument copy = *result;
        // No definition files here: only the standard library answers.
        auto kanonized = kanonize_document(copy, *dialektos, "/nonexistent/vemra-import-test");
        EXPECT_TRUE(kanonized) << (kanonized ? "" : vemra_error_display(kanonized.error()));
    }
    return dump(result->blocks);
}

template <class Import>
std::string imported(Import import, std::string_view text, std::string_view dialektos_name) {
    std::expected<VemraDocument, VemraError> document = import(text);
    if (document) {
        EXPECT_TRUE(brackets_as_imported(document->blocks)) << text;
    }
    return imported(document, dialektos_name);
}

}  // namespace tolvo::vemra::test
