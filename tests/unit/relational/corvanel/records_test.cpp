#include "relational/corvanel/records.h"

#include <gtest/gtest.h>

namespace tolvo::corvanel {
namespace {

constexpr std::string_view kEntry = "01900001-0000-7000-8000-000000000001";

std::string fact(std::string_view version, std::string_view kind, std::string_view entry, std::string_view body) {
    return "{\"type\":\"fact\",\"version\":" + std::string(version) + ",\"kind\":\"" + std::string(kind) +
           "\",\"entry\":\"" + std::string(entry) + "\",\"body\":" + std::string(body) + ",\"extra\":1}";
}

struct FactCase {
    std::string bytes;
    std::string error;  // empty: parses
};

class Facts : public testing::TestWithParam<FactCase> {};

TEST_P(Facts, ParseOrFailWithTheirMessage) {
    auto parsed = parse_fact(GetParam().bytes);
    EXPECT_EQ(parsed ? std::string() : parsed.error().message(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Blobs, Facts,
    testing::Values(FactCase{fact("1", "core/fs-metadata", kEntry, "{\"n\":18446744073709551615}"), ""},
                    FactCase{fact("1.0", "core/path", kEntry, "{}"), "malformed: fact blob: version != 1"},
                    FactCase{fact("1", "core/a_b", kEntry, "{}"), "malformed: invalid fact kind: core/a_b"},
                    FactCase{fact("1", "/x", kEntry, "{}"), "malformed: invalid fact kind: /x"},
                    FactCase{fact("1", "a/b/c", kEntry, "{}"), "malformed: invalid fact kind: a/b/c"},
                    FactCase{fact("1", "a/b", "01900001-0000-4000-8000-000000000001", "{}"),
                             "malformed: fact blob: bad entry id"},
                    FactCase{fact("1", "a/b", "01900001-0000-7000-8000-00000000000A", "{}"),
                             "malformed: fact blob: bad entry id"},
                    FactCase{fact("1", "a/b", kEntry, "[]"), "malformed: fact blob: body is not an object"},
                    FactCase{fact("1", "a/b", kEntry, "{\"a\":[1,[2,3.5]],\"b\":0.25}"),
                             "malformed: fact blob: non-integer number in body: 3.5"},
                    FactCase{"[1]", "malformed: fact blob is not an object"},
                    FactCase{"{\"type\":\"state\"}", "malformed: fact blob: type != \"fact\""}));

class States : public testing::TestWithParam<FactCase> {};

TEST_P(States, ParseOrFailWithTheirMessage) {
    auto parsed = parse_state(GetParam().bytes);
    EXPECT_EQ(parsed ? std::string() : parsed.error().message(), GetParam().error);
}

const std::string kHash(64, 'a');

INSTANTIATE_TEST_SUITE_P(
    Blobs, States,
    testing::Values(
        FactCase{"{\"type\":\"state\",\"version\":1,\"previous\":null,\"added_facts\":[],\"created_at_ns\":-5}", ""},
        FactCase{"{\"type\":\"state\",\"version\":1,\"added_facts\":[],\"created_at_ns\":1}",
                 "malformed: state blob: missing previous"},
        FactCase{"{\"type\":\"state\",\"version\":1,\"previous\":\"ab\",\"added_facts\":[],\"created_at_ns\":1}",
                 "malformed: state blob: bad previous: hash must be 64 hex digits"},
        FactCase{"{\"type\":\"state\",\"version\":1,\"previous\":null,\"added_facts\":[1],\"created_at_ns\":1}",
                 "malformed: state blob: non-string fact hash"},
        FactCase{"{\"type\":\"state\",\"version\":1,\"previous\":null,\"added_facts\":[\"" + std::string(64, 'G') +
                     "\"],\"created_at_ns\":1}",
                 "malformed: state blob: bad fact hash: hash contains invalid character (must be lowercase hex)"},
        FactCase{"{\"type\":\"state\",\"version\":1,\"previous\":null,\"added_facts\":[],\"created_at_ns\":1.5}",
                 "malformed: state blob: missing created_at_ns"},
        FactCase{"{\"type\":\"state\",\"version\":1,\"previous\":null,\"added_facts\":[],"
                 "\"created_at_ns\":9223372036854775808}",
                 "malformed: state blob: missing created_at_ns"}));

TEST(EntryIds, RoundTripAndRefuseUpperCase) {
    EXPECT_EQ(entry_id_text(*parse_entry_id(kEntry)), kEntry);
    EXPECT_EQ(parse_entry_id("01900001-0000-7000-8000-00000000000A").error().message(),
              "malformed: not a UUID v7 entry id: 01900001-0000-7000-8000-00000000000A");
    EXPECT_FALSE(parse_entry_id("019000010-000-7000-8000-000000000001"));
}

}  // namespace
}  // namespace tolvo::corvanel
