// What an importer made of a text, in the compact form of doc_builders.h,
// or "error: " and the error's display. A document is checked on the way:
// it declares the expected dialektos, kanonizes under it, mirrors the
// brackets of every sim but the quotation ">", and holds no sim of an
// unknown kind.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <string_view>

#include "libs/vemra/dialektos/resolve.h"
#include "libs/vemra/doc_builders.h"
#include "libs/vemra/kanonizo/kanonize.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra::test {

inline bool brackets_as_imported(const std::vector<EndoNode>& nodes);

inline bool brackets_as_imported(const std::vector<ParaNode>& blocks) {
    for (const ParaNode& node : blocks) {
        if (const auto* p = std::get_if<para::Paragraph>(&node.node)) {
            if (!brackets_as_imported(p->content)) return false;
        } else if (const auto* b = std::get_if<para::SimBlock>(&node.node)) {
            if (b->bracket_matching != (b->sim == ">" ? 0 : 1)) return false;
            if (!brackets_as_imported(b->lemma) || !brackets_as_imported(b->grammata)) return false;
        }
    }
    return true;
}

inline bool brackets_as_imported(const std::vector<EndoNode>& nodes) {
    for (const EndoNode& node : nodes) {
        if (const auto* s = std::get_if<endo::SimSpan>(&node.node)) {
            if (s->bracket_matching != 1 || !brackets_as_imported(s->grammata)) return false;
        }
    }
    return true;
}

template <class Import>
std::string imported(Import import, std::string_view text, std::string_view dialektos_name) {
    std::expected<VemraDocument, VemraError> document = import(text);
    if (!document) return "error: " + vemra_error_display(document.error());
    EXPECT_EQ(document->dialektos, dialektos_name);
    EXPECT_FALSE(document->version);
    EXPECT_TRUE(brackets_as_imported(document->blocks)) << text;
    auto dialektos = resolve_dialektos_in(MemorySource{}, dialektos_name);
    EXPECT_TRUE(dialektos);
    if (dialektos) {
        VemraDocument copy = *document;
        auto kanonized = kanonize_document(copy, *dialektos, "/nonexistent/vemra-import-test");
        EXPECT_TRUE(kanonized) << text << "\n" << (kanonized ? "" : vemra_error_display(kanonized.error()));
    }
    return dump(document->blocks);
}

}  // namespace tolvo::vemra::test
