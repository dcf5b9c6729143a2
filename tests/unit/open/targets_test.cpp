#include <gtest/gtest.h>

#include <fstream>

#include "open/targets.h"

namespace tolvo {
namespace {

struct SpecCase {
    SpecCase(std::string t, std::string p, std::optional<char> d = std::nullopt, bool comma = false,
             std::optional<std::string> e = std::nullopt)
        : target(std::move(t)), path(std::move(p)), delimiter(d), decimal_comma(comma), encoding(std::move(e)) {}
    std::string target;
    std::string path;
    std::optional<char> delimiter;
    bool decimal_comma;
    std::optional<std::string> encoding;
};

class SourceSpec : public ::testing::TestWithParam<SpecCase> {};

TEST_P(SourceSpec, PathAndOptions) {
    SourceOptions options;
    const auto path = parse_source_spec(GetParam().target, options);
    ASSERT_TRUE(path) << path.error().display();
    EXPECT_EQ(*path, GetParam().path);
    EXPECT_EQ(options.csv.delimiter, GetParam().delimiter);
    EXPECT_EQ(options.csv.decimal_comma, GetParam().decimal_comma);
    EXPECT_EQ(options.encoding, GetParam().encoding);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceSpec,
    ::testing::Values(SpecCase{"data.csv?delimiter=;&decimal=comma", "data.csv", ';', true},
                      SpecCase{"serve:python tool.py?x=1", "serve:python tool.py?x=1"},
                      SpecCase{"C:/data/x.csv?delimiter=tab", "C:/data/x.csv?delimiter=tab"},
                      SpecCase{"./a:b.csv?delimiter=tab", "./a:b.csv", '\t'},
                      SpecCase{"x.csv?", "x.csv"},
                      SpecCase{"x.csv?&&", "x.csv"},
                      SpecCase{"x.csv?a?delimiter=tab", "x.csv?a", '\t'},
                      SpecCase{"x.csv?delimiter==", "x.csv", '='},
                      SpecCase{"x.csv?decimal= Comma ", "x.csv", std::nullopt, true},
                      SpecCase{"x.csv?delimiter=tab&delimiter=pipe", "x.csv", '|'},
                      SpecCase{"x.txt?encoding=LATIN1", "x.txt", std::nullopt, false, "LATIN1"},
                      SpecCase{"n\xFF.csv?delimiter=bad", "n\xFF.csv?delimiter=bad"}));

struct RefusalCase {
    std::string target;
    std::string message;
};

class SourceSpecRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SourceSpecRefusal, Message) {
    SourceOptions options;
    const auto path = parse_source_spec(GetParam().target, options);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().display(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceSpecRefusal,
    ::testing::Values(
        RefusalCase{"x.csv?delimiter=", "unknown delimiter \"\" (a character, or comma, semicolon, tab, pipe)"},
        RefusalCase{"x.csv?delimiter=Tab", "unknown delimiter \"Tab\" (a character, or comma, semicolon, tab, pipe)"},
        RefusalCase{"x.csv?delimiter=\"", "unknown delimiter \"\\\"\" (a character, or comma, semicolon, tab, pipe)"},
        RefusalCase{"x.csv?decimal=dot", "unknown decimal convention \"dot\" (point or comma)"},
        RefusalCase{"x.csv?header=1",
                    "unknown option \"header=1\" on x.csv \xE2\x80\x94 a file or folder takes encoding=, delimiter=, "
                    "decimal="},
        RefusalCase{"x.csv?strict",
                    "unknown option \"strict\" on x.csv \xE2\x80\x94 a file or folder takes encoding=, delimiter=, "
                    "decimal="},
        RefusalCase{"x.json?encoding=nope", "x.json?encoding=nope: unknown encoding label \"nope\""},
        // A secret in the path or an option stays out of the message.
        RefusalCase{"host=db password=pw?x=1",
                    "unknown option \"x=1\" on host=db password=*** \xE2\x80\x94 a file or folder takes encoding=, "
                    "delimiter=, decimal="},
        RefusalCase{"a.json?password=pw",
                    "unknown option \"password=***\" on a.json \xE2\x80\x94 a file or folder takes encoding=, "
                    "delimiter=, decimal="}));

TEST(SourceSpec, AnExistingEntryIsTakenWhole) {
    const std::string path = testing::TempDir() + "/notes?draft.txt";
    std::ofstream(path) << "x";
    SourceOptions options;
    EXPECT_EQ(parse_source_spec(path, options).value(), path);
}

TEST(ReaderSpec, OptionsAndRefusals) {
    SourceOptions options;
    EXPECT_EQ(parse_reader_spec("notes.txt?references=gost&encoding=koi8-r", options).value(), "notes.txt");
    EXPECT_EQ(options.references, "gost");
    EXPECT_EQ(options.encoding, "koi8-r");
    EXPECT_EQ(parse_reader_spec("report.md?references=apa", options).error().display(),
              "references=apa \xE2\x80\x94 references= takes gost, gb7714, cmos, ams");
    EXPECT_EQ(parse_reader_spec("w.txt?encoding=nope", options).error().display(),
              "unknown encoding label \"nope\"");
    EXPECT_EQ(parse_reader_spec("w.txt?delimiter=tab", options).error().display(),
              "unknown option \"delimiter=tab\" on w.txt \xE2\x80\x94 this reader takes encoding=, references=");
}

}  // namespace
}  // namespace tolvo
