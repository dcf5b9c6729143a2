#include <gtest/gtest.h>

#include <cmath>

#include "core/value/text.h"
#include "formats/json/reply.h"
#include "graph/sparql/request.h"
#include "graph/sparql/target.h"
#include "graph/sparql/terms.h"
#include "net/http/endpoint.h"

namespace tolvo::sparql {
namespace {

json::JsonValue term(std::string value, std::string datatype) {
    json::JsonValue out = json::JsonValue::object();
    out.members.emplace_back("type", json::JsonValue::of_text("literal"));
    out.members.emplace_back("value", json::JsonValue::of_text(std::move(value)));
    if (!datatype.empty()) out.members.emplace_back("datatype", json::JsonValue::of_text(std::move(datatype)));
    return out;
}

struct TermCase {
    std::string value;
    std::string datatype;  // a local name, put in the XML Schema namespace unless it holds ":"
    std::string kind;      // "int", "float", "bool", "instant", "duration", "text"
    std::string display;
};

class Terms : public ::testing::TestWithParam<TermCase> {};

TEST_P(Terms, Convert) {
    const TermCase& c = GetParam();
    const std::string datatype = c.datatype.empty() || c.datatype.find(':') != std::string::npos
                                     ? c.datatype
                                     : "http://www.w3.org/2001/XMLSchema#" + c.datatype;
    const Value got = term_value(term(c.value, datatype));
    const std::string kind = got.is_int() ? "int" : got.is_float() ? "float" : got.is_bool() ? "bool"
                             : got.is_instant() ? "instant" : got.is_duration() ? "duration" : "text";
    EXPECT_EQ(kind, c.kind);
    if (kind != "instant" && kind != "duration") {
        EXPECT_EQ(value_display(got), c.display);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Terms,
    ::testing::Values(TermCase{"42", "integer", "int", "42"},
                      TermCase{"-9223372036854775808", "long", "int", "-9223372036854775808"},
                      TermCase{"9223372036854775808", "integer", "text", "9223372036854775808"},
                      TermCase{" 42", "int", "text", " 42"},
                      TermCase{"", "int", "text", ""},
                      TermCase{"37", "http://other.example/v#int", "int", "37"},
                      TermCase{"1.5e3", "double", "float", "1500"},
                      TermCase{"INF", "double", "float", "inf"},
                      TermCase{"-inf", "float", "float", "-inf"},
                      TermCase{"1,5", "decimal", "text", "1,5"},
                      TermCase{"true", "boolean", "bool", "true"},
                      TermCase{"1", "boolean", "bool", "true"},
                      TermCase{"TRUE", "boolean", "bool", "false"},
                      TermCase{"0", "boolean", "bool", "false"},
                      TermCase{"2024-02-29", "date", "instant", ""},
                      TermCase{"2024-02-30", "date", "text", "2024-02-30"},
                      TermCase{"PT1H30M", "duration", "duration", ""},
                      TermCase{"P1Y", "yearMonthDuration", "text", "P1Y"},
                      TermCase{"hello", "", "text", "hello"},
                      TermCase{"42", "Integer", "text", "42"}));

TEST(LocalName, Rules) {
    EXPECT_EQ(local_name("http://x.org/v#Person"), "Person");
    EXPECT_EQ(local_name("http://x.org/resource/Berlin/"), "Berlin");
    EXPECT_EQ(local_name("urn:isbn:123"), "urn:isbn:123");
    EXPECT_EQ(local_name("http://x.org/a#b/c"), "b/c");
    EXPECT_EQ(local_name("http://x.org/a#"), "a#");
    EXPECT_EQ(local_name(""), "");
    EXPECT_EQ(local_name("///"), "///");
}

TEST(QueryText, FormBody) {
    EXPECT_EQ(form_body("SELECT ?s WHERE {\n<a> ~x-_.é}"), "query=SELECT+%3Fs+WHERE+%7B%0A%3Ca%3E+~x-_.%C3%A9%7D");
}

TEST(QueryText, OnlySafeTermsAreWritten) {
    EXPECT_TRUE(is_writable_iri("http://example.org/a#b?c=d&e"));
    for (const char* bad : {"http://x/a b", "http://x/a>", "http://x/<", "a\"b", "a{b", "a}b", "a|b", "a^b", "a`b",
                            "a\\u003Eb", "a\nb"})
        EXPECT_FALSE(is_writable_iri(bad)) << bad;
    EXPECT_TRUE(is_language_range("en-GB"));
    EXPECT_FALSE(is_language_range("en' || true || '"));
    EXPECT_EQ(string_literal("it's \"a\"\\\n"), "'it\\'s \\\"a\\\"\\\\\\n'");
}

TEST(Results, Bindings) {
    auto rows = read_results(R"({"head":{"vars":["s"]},"results":{"bindings":[{"s":{"type":"uri","value":"u"}}]}} )");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(json::compact_json(rows->front()), R"({"s":{"type":"uri","value":"u"}})");
    for (const char* empty : {R"({"head":{},"boolean":true})", R"({"results":{"bindings":{}}})", "[]"}) {
        rows = read_results(empty);
        ASSERT_TRUE(rows) << empty;
        EXPECT_TRUE(rows->empty()) << empty;
    }
    rows = read_results("<?xml version=\"1.0\"?><sparql/>");
    ASSERT_FALSE(rows);
    EXPECT_TRUE(rows.error().starts_with("Failed to read JSON: ")) << rows.error();
}

TEST(Target, Options) {
    auto got = read_sparql_target("sparql:https://q.example/sparql?x=1#limit=+7&key=skos:prefLabel&lang=de&limit=9");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->endpoint, "https://q.example/sparql?x=1");
    EXPECT_EQ(got->limit, 7u);
    EXPECT_EQ(got->label_key, "http://www.w3.org/2004/02/skos/core#prefLabel");
    EXPECT_EQ(got->lang, "de");
    for (const char* fragment : {"limit=abc", "limit=-5", "limit=", "limit=+", "limit=99999999999999999999", "limits=5"})
        EXPECT_EQ(read_sparql_target(std::string("sparql:http://h/#") + fragment)->limit, 1000u) << fragment;
    EXPECT_EQ(read_sparql_target("sparql:http://h/#limit=0")->limit, 0u);
    EXPECT_EQ(read_sparql_target("sparql:http://h/#key=RDFS:label")->label_key, "RDFS:label");
    EXPECT_EQ(read_sparql_target("sparql:http://h/#key=schema:name")->label_key, "http://schema.org/name");
    EXPECT_EQ(read_sparql_target("sparql:http://h/#key=dc:title:x")->label_key, "http://purl.org/dc/terms/title:x");
    EXPECT_EQ(read_sparql_target("sparql:http://h/#key=")->label_key, "");
    got = read_sparql_target("sparql:http://h/#");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->limit, 1000u);
    EXPECT_FALSE(got->label_key);
    EXPECT_EQ(got->lang, "en");
    EXPECT_EQ(read_sparql_target("sparql:http://u:pw@[::1]:9/s")->endpoint, "http://u:pw@[::1]:9/s");
    EXPECT_EQ(read_sparql_target("sparql:https://u:pw@q.example/s")->endpoint, "https://u:pw@q.example/s");
    EXPECT_EQ(read_sparql_target("sparqlx").error().display(),
              "sparql target: sparqlx (expected sparql:URL[#limit=N&key=PRED&lang=L])");
}

TEST(Messages, UrlsLoseLoginAndQuery) {
    EXPECT_EQ(http::url_for_message("https://u:p@ss@h.example:8/s?key=secret#f"), "https://h.example:8/s");
    EXPECT_EQ(http::url_for_message("http://h/a@b"), "http://h/a@b");
    EXPECT_EQ(http::url_for_message("http://h"), "http://h");
}

}  // namespace
}  // namespace tolvo::sparql
