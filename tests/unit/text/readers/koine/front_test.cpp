// The front of the route: its error texts, the format keys, dictionary
// paths and gzip reading, the companion-file rule, and the XML sniffer.
#include <gtest/gtest.h>

#include "text/readers/koine/files.h"
#include "text/readers/koine/koine.h"
#include "text/readers/koine/scratch.h"
#include "text/readers/package/package.h"

namespace tolvo::test {
namespace {

const ScratchDir scratch;

constexpr std::string_view kKnown =
    " \u2014 known: md, html, rst, org, djot, tei, docbook, jats, usx, osis, fb2, usfm, docx, dsl, vmd";

std::string failure(const KoineResult& result) { return result ? "no failure" : result.error().message(); }

TEST(KoineError, DisplayTextsAndCause) {
    EXPECT_EQ(KoineError::definition().message(), "input is an vemra dialektos definition, not a document");
    EXPECT_EQ(KoineError::unknown_format("x").message(), "unknown koine format x" + std::string(kKnown));
    const KoineError io = KoineError::io("No such file or directory (os error 2)");
    EXPECT_EQ(io.message(), "No such file or directory (os error 2)");
    EXPECT_EQ(io.cause(), "No such file or directory (os error 2)");
    EXPECT_EQ(KoineError::definition().cause(), std::nullopt);
    const vemra::VemraError library =
        vemra::vemra_error_at(vemra::VemraErrorKind::text(vemra::VemraErrorCode::UndefinedSim, "@x"), "a.vmd", 3);
    EXPECT_EQ(KoineError::vemra(library).message(), vemra::vemra_error_display(library));
    EXPECT_EQ(KoineError::vemra(library).cause(), std::nullopt);
}

struct KeyCase {
    std::string key;
    bool literary;
    std::string message;
};

class FormatKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(FormatKeys, FailBeforeOrAtTheImporter) {
    const KeyCase& c = GetParam();
    const KoineResult result =
        c.literary ? lit_import("<x/>", c.key, std::nullopt) : import_koine_format("<x/>", c.key);
    EXPECT_EQ(failure(result), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Koine, FormatKeys,
    ::testing::Values(
        KeyCase{"TEI", false, "unknown koine format TEI" + std::string(kKnown)},
        KeyCase{"", false, "unknown koine format " + std::string(kKnown)},
        KeyCase{"md", false, "unknown koine format md" + std::string(kKnown)},
        KeyCase{"jats", true, "unknown koine format jats" + std::string(kKnown)},
        KeyCase{"docbook", true, "unknown koine format docbook" + std::string(kKnown)},
        // Keys that exist reach their importer, which names itself.
        KeyCase{"usx", false,
                "missing or unreadable resource: usx import: unexpected Open { name: \"x\", attrs: [], self_closing: "
                "true } at book level"},
        KeyCase{"usx", true,
                "missing or unreadable resource: usx import: unexpected Open { name: \"x\", attrs: [], self_closing: "
                "true } at book level"}));

TEST(KoineEntries, ImporterFailuresKeepTheirOwnWords) {
    EXPECT_EQ(failure(koine_from_docx("PK")),
              "missing or unreadable resource: docx import: not a zip: not a zip archive: no end of central directory");
}

TEST(KoineEntries, DictionariesAreReadBeforeTheirImporterIsAsked) {
    EXPECT_EQ(failure(koine_from_dsl(scratch.path("none.dsl"), std::nullopt)), "No such file or directory (os error 2)");
    EXPECT_EQ(failure(koine_from_dsl(scratch.write("bad.dsl.dz", "plain"), std::nullopt)).substr(0, 6), "gzip: ");
    // A companion that breaks the file-name rule is refused before anything is read.
    EXPECT_EQ(failure(koine_from_dsl(scratch.write("inc.dsl", "#NAME \"w\"\n#INCLUDE \"../x.dsl\"\n"), std::nullopt)),
              "missing or unreadable resource: dsl import: the #INCLUDE file must be a plain file name in the "
              "dictionary's folder, not ../x.dsl");
}

struct DslPathCase {
    std::string path;
    bool dsl;
};

class DslPaths : public ::testing::TestWithParam<DslPathCase> {};

TEST_P(DslPaths, NameADictionary) { EXPECT_EQ(is_dsl_path(GetParam().path), GetParam().dsl) << GetParam().path; }

INSTANTIATE_TEST_SUITE_P(Koine, DslPaths,
                         ::testing::Values(DslPathCase{"words.DSL.DZ", true}, DslPathCase{"dir/words.dsl", true},
                                           DslPathCase{"words.dz", false}, DslPathCase{"words.dsl.gz", false},
                                           DslPathCase{"dsl", false}, DslPathCase{"dir.dsl/", true},
                                           DslPathCase{"a.dsl/..", false}, DslPathCase{"", false},
                                           DslPathCase{"w\xFF.dsl", false}));

struct GzipCase {
    std::string name;
    std::string bytes;
    std::string expected;  // the bytes read, or the error text
    bool fails;
};

class MaybeGzip : public ::testing::TestWithParam<GzipCase> {};

TEST_P(MaybeGzip, ReadsOrFails) {
    const GzipCase& c = GetParam();
    const std::expected<std::string, KoineError> read = read_maybe_gzip(scratch.write(c.name, c.bytes));
    ASSERT_EQ(!read, c.fails) << (read ? *read : read.error().message());
    if (read) {
        EXPECT_EQ(*read, c.expected);
    } else {
        EXPECT_EQ(read.error().message().substr(0, c.expected.size()), c.expected);
        EXPECT_TRUE(std::holds_alternative<KoineError::Io>(read.error().value));
    }
}

INSTANTIATE_TEST_SUITE_P(Koine, MaybeGzip,
                         ::testing::Values(GzipCase{"plain.dsl", "#NAME \"x\"", "#NAME \"x\"", false},
                                           GzipCase{"words.dz", gzip_bytes("unpacked"), "unpacked", false},
                                           GzipCase{"words.DZ", gzip_bytes("upper"), "upper", false},
                                           GzipCase{"magic.dsl", gzip_bytes("by magic"), "by magic", false},
                                           GzipCase{"one.dsl", "\x1F", "\x1F", false},
                                           GzipCase{"fake.dz", "not gzip at all", "gzip: ", true},
                                           GzipCase{"cut.dz", gzip_bytes(std::string(100000, 'a')).substr(0, 20),
                                                    "gzip: ", true}));

TEST(MaybeGzip, MissingFileIsTheSystemsError) {
    const std::expected<std::string, KoineError> read = read_maybe_gzip(scratch.path("absent.dsl.dz"));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), "No such file or directory (os error 2)");
    EXPECT_EQ(read.error().cause(), read.error().message());
}

TEST(MaybeGzip, UnpackingPastTheBoundFails) {
    const std::string bomb = gzip_bytes(std::string(kPackageMemberBound + 1, '\0'));
    const std::expected<std::string, KoineError> read = read_maybe_gzip(scratch.write("bomb.dz", bomb));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(),
              "gzip: the data unpacks to more than " + std::to_string(kPackageMemberBound) + " bytes");
}

struct CompanionCase {
    std::string dictionary;
    std::string name;
    std::string expected;  // the path, or empty when refused
};

class DslCompanion : public ::testing::TestWithParam<CompanionCase> {};

TEST_P(DslCompanion, OnlyPlainNamesBesideTheDictionary) {
    const CompanionCase& c = GetParam();
    const std::expected<std::string, KoineError> path = dsl_companion_path(c.dictionary, c.name);
    if (c.expected.empty()) {
        ASSERT_FALSE(path) << *path;
        EXPECT_EQ(path.error().message(),
                  "missing or unreadable resource: dsl import: the #INCLUDE file must be a plain file name in the "
                  "dictionary's folder, not " +
                      c.name);
    } else {
        ASSERT_TRUE(path) << path.error().message();
        EXPECT_EQ(*path, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Koine, DslCompanion,
                         ::testing::Values(CompanionCase{"dicts/en.dsl", "en_abrv.dsl", "dicts/en_abrv.dsl"},
                                           CompanionCase{"en.dsl", "abrv.dsl.dz", "./abrv.dsl.dz"},
                                           CompanionCase{"/d/en.dsl", "a b.dsl", "/d/a b.dsl"},
                                           CompanionCase{"en.dsl", "/etc/passwd", ""},
                                           CompanionCase{"en.dsl", "../secret", ""},
                                           CompanionCase{"en.dsl", "sub/x.dsl", ""}, CompanionCase{"en.dsl", "..", ""},
                                           CompanionCase{"en.dsl", "a\\b", ""}, CompanionCase{"en.dsl", "", ""}));

struct SniffCase {
    std::string text;
    std::optional<std::string> key;
};

class Sniffer : public ::testing::TestWithParam<SniffCase> {};

TEST_P(Sniffer, NamesTheVocabulary) {
    EXPECT_EQ(detect_koine_format(GetParam().text), GetParam().key) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Koine, Sniffer,
    ::testing::Values(
        SniffCase{"<FictionBook xmlns=\"http://www.tei-c.org/ns/1.0\"/>", "tei"},
        SniffCase{"<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><body/></FictionBook>", "fb2"},
        SniffCase{"<?xml version=\"1.0\"?><!DOCTYPE book PUBLIC \"-//OASIS//DTD DocBook XML V4.5//EN\" "
                  "\"d.dtd\"><book/>",
                  "docbook"},
        SniffCase{"<!DOCTYPE article PUBLIC \"-//NLM//DTD x//TEI\" \"a.dtd\"><article/>", "jats"},
        SniffCase{"<tei:TEI xmlns:tei=\"urn:x\"/>", "tei"}, SniffCase{"<!-- <ana --><html/>", "rnc"},
        SniffCase{"<html><body/></html>", std::nullopt}, SniffCase{"just text", std::nullopt},
        SniffCase{"", std::nullopt}, SniffCase{"<!DOCTYPE x [<a <b/>", std::nullopt},
        SniffCase{"<FictionBook xmlns=\"http://www.tei-c.org/ns/1.0 \"/>", "fb2"},
        SniffCase{"<osis xmlns=\"http://docbook.org/ns/docbook \"/>", "osis"}, SniffCase{"<article/>", std::nullopt},
        SniffCase{"<usx version=\"3\"/>", "usx"}));

}  // namespace
}  // namespace tolvo::test
