// What an importer's case table compares: the blocks of the document it
// made in the one-line form of doc_builders.h, or "error: " and the error's
// display. Every document must declare the importer's dialektos and pass
// kanonizo under it.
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

}  // namespace tolvo::vemra::test
