#include <gtest/gtest.h>

#include "formats/json/reply.h"
#include "services/kubernetes/discovery.h"
#include "services/kubernetes/objects.h"

namespace tolvo::kubernetes {
namespace {

json::JsonValue parsed(std::string_view text) {
    auto value = json::read_reply(text);
    EXPECT_TRUE(value) << value.error();
    return value ? std::move(*value) : json::JsonValue{};
}

TEST(Resources, ListableNamesOnlyAndALaterClashKeyedByItsGroup) {
    std::vector<std::string> seen;
    std::vector<ApiResource> out;
    read_resources(parsed(R"({"resources": [
        {"name": "events", "kind": "Event", "namespaced": true, "verbs": ["list"]},
        {"name": "pods/log", "verbs": ["list"]},
        {"name": "bindings", "verbs": ["create"]},
        {"name": "nodes", "verbs": "list"},
        {"name": 7, "verbs": ["list"]}]})"),
                   seen, out);
    read_resources(parsed(R"({"groupVersion": "events.k8s.io/v1", "resources": [
        {"name": "events", "kind": "Event", "namespaced": "yes", "verbs": [1, "list"]}]})"),
                   seen, out);
    // A group version without "/" is a version of the core group.
    read_resources(parsed(R"({"groupVersion": "v2", "resources": [{"name": "things", "verbs": ["list"]}]})"), seen,
                   out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].key, "events");
    EXPECT_TRUE(out[0].namespaced);
    EXPECT_EQ(collection_path(out[0], "default").value(), "/api/v1/namespaces/default/events");
    EXPECT_EQ(out[1].key, "events.events.k8s.io");
    EXPECT_FALSE(out[1].namespaced);
    EXPECT_EQ(collection_path(out[1], std::nullopt).value(), "/apis/events.k8s.io/v1/events");
    EXPECT_EQ(out[2].key, "things");
    EXPECT_EQ(out[2].kind, "");
    EXPECT_EQ(collection_path(out[2], std::nullopt).value(), "/api/v2/things");
}

struct PathCase {
    std::optional<std::string> ns;
    std::string name;
    std::string path;  // or the refusal
    bool refused;
};

class Paths : public ::testing::TestWithParam<PathCase> {};

TEST_P(Paths, EveryNameIsOnePathSegment) {
    const ApiResource pods{"pods", "Pod", "", "v1", "pods", true};
    const PathCase& c = GetParam();
    const std::expected<std::string, std::string> path = object_path(pods, c.ns, c.name);
    ASSERT_EQ(path.has_value(), !c.refused);
    EXPECT_EQ(c.refused ? path.error() : *path, c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Paths,
    ::testing::Values(PathCase{"a?b/c", "x y#%", "/api/v1/namespaces/a%3Fb%2Fc/pods/x%20y%23%25", false},
                      PathCase{std::nullopt, "web-1.a_b~", "/api/v1/pods/web-1.a_b~", false},
                      PathCase{std::nullopt, "...", "/api/v1/pods/...", false},
                      // A dot segment would take the request to another resource.
                      PathCase{std::nullopt, "..", "pods \"..\" cannot name a path segment", true},
                      PathCase{std::nullopt, ".", "pods \".\" cannot name a path segment", true},
                      PathCase{std::nullopt, "", "pods \"\" cannot name a path segment", true},
                      PathCase{"..", "web-1", "namespace \"..\" cannot name a path segment", true},
                      PathCase{".", "web-1", "namespace \".\" cannot name a path segment", true}));

TEST(Secrets, DataAndTheAppliedCopyAreRedacted) {
    ApiResource secrets{"secrets", "Secret", "", "v1", "secrets", true};
    auto object = read_object(parsed(R"({"metadata": {"name": "s", "annotations": {
        "kubectl.kubernetes.io/last-applied-configuration": "{\"data\":1}", "other": "kept"}},
        "data": {"a": "aHVudGVyMg==", "b": "not base64!", "c": 5}, "stringData": {"d": "héllo"}})"),
                              secrets);
    ASSERT_TRUE(object);
    auto text_of = [&](std::string_view field, std::string_view member) -> std::string {
        for (const auto& [name, value] : object->fields)
            if (name == field)
                for (const auto& [key, inner] : value.members)
                    if (key == member) return inner.plain.as_text();
        return "missing";
    };
    EXPECT_EQ(text_of("data", "a"), "<redacted 7 bytes>");
    EXPECT_EQ(text_of("data", "b"), "<redacted 11 bytes>");
    EXPECT_EQ(text_of("data", "c"), "<redacted 1 bytes>");
    EXPECT_EQ(text_of("stringData", "d"), "<redacted 6 bytes>");
    const FieldValue& metadata = object->fields.front().second;
    ASSERT_EQ(metadata.members.size(), 2u);
    const FieldValue& annotations = metadata.members[1].second;
    EXPECT_EQ(annotations.members[0].second.plain.as_text(), "<redacted 10 bytes>");
    EXPECT_EQ(annotations.members[1].second.plain.as_text(), "kept");
}

TEST(Fields, NumbersAndInstants) {
    auto big = field_value(parsed("18446744073709551615"));
    EXPECT_EQ(big.plain.kind(), ValueKind::Float);
    EXPECT_EQ(field_value(parsed("-5")).plain.kind(), ValueKind::Int);
    EXPECT_EQ(field_value(parsed("9223372036854775807")).plain.kind(), ValueKind::Int);
    EXPECT_EQ(field_value(parsed(R"("2024-05-01T10:00:00Z")")).plain.kind(), ValueKind::Instant);
    EXPECT_EQ(field_value(parsed(R"(" 2024-05-01T10:00:00Z")")).plain.kind(), ValueKind::Text);
    EXPECT_EQ(field_value(parsed(R"("2024-05-01")")).plain.kind(), ValueKind::Text);
    EXPECT_EQ(field_value(parsed(R"("Tuesday")")).plain.kind(), ValueKind::Text);
    EXPECT_EQ(field_value(parsed(R"("")")).plain.kind(), ValueKind::Text);
}

TEST(Objects, CreatedOnlyWhenTheWholeTextIsAnInstant) {
    ApiResource pods{"pods", "Pod", "", "v1", "pods", true};
    auto dated = read_object(parsed(R"({"metadata": {"name": "a", "creationTimestamp": "2024-05-01T10:00:00Z"}})"), pods);
    auto day = read_object(parsed(R"({"metadata": {"name": "b", "creationTimestamp": "2024-05-01"}})"), pods);
    ASSERT_TRUE(dated && day);
    EXPECT_TRUE(dated->created);
    EXPECT_FALSE(day->created);
    EXPECT_EQ(day->kind, "Pod");
    EXPECT_FALSE(read_object(parsed(R"({"metadata": {"uid": "x"}})"), pods));
}

}  // namespace
}  // namespace tolvo::kubernetes
