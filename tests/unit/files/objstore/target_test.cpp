#include <gtest/gtest.h>

#include "files/objstore/request.h"
#include "files/objstore/target.h"

namespace tolvo::objstore {
namespace {

struct TargetCase {
    std::string target;
    bool ok = false;
    std::string bucket = {};
    std::string prefix = {};
    std::string account = {};
};

class Targets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(Targets, Parse) {
    const TargetCase& c = GetParam();
    const auto parsed = parse_objstore_target(c.target);
    ASSERT_EQ(parsed.has_value(), c.ok) << (parsed ? "" : parsed.error().text());
    if (!parsed) {
        EXPECT_EQ(parsed.error().kind, ObjstoreError::Kind::BadTarget);
        EXPECT_EQ(parsed.error().text(), "objstore target: " + c.target +
                                             " (expected gs://BUCKET[/PREFIX], s3://BUCKET[/PREFIX], or "
                                             "az://ACCOUNT/CONTAINER[/PREFIX])");
        return;
    }
    EXPECT_EQ(parsed->bucket, c.bucket);
    EXPECT_EQ(parsed->prefix, c.prefix);
    EXPECT_EQ(parsed->account, c.account);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Targets,
    ::testing::Values(TargetCase{"gs://bucket", true, "bucket", "", ""},
                      TargetCase{"gs://bucket/a/b///", true, "bucket", "a/b", ""},
                      TargetCase{"gs://bucket//x", true, "bucket", "/x", ""},
                      TargetCase{"s3://my.bucket-1/logs/2024?region=x", true, "my.bucket-1", "logs/2024", ""},
                      TargetCase{"az://acct1/cont-1/p/", true, "cont-1", "p", "acct1"},
                      TargetCase{"gs://under_score.x", true, "under_score.x", "", ""},
                      TargetCase{"s3://", false}, TargetCase{"s3://?region=x", false}, TargetCase{"az://acct", false},
                      TargetCase{"az://acct/", false}, TargetCase{"az:///c", false}, TargetCase{"ftp://x", false},
                      TargetCase{"gs://", false}, TargetCase{"s3:/", false},
                      // Names that are no service's names, which would reach host names and paths.
                      TargetCase{"s3://evil.example#/x", false}, TargetCase{"s3://Bucket", false},
                      TargetCase{"s3://ab", false}, TargetCase{"s3://" + std::string(64, 'a'), false},
                      TargetCase{"s3://a_b", false}, TargetCase{"s3://a:1", false},
                      TargetCase{"s3://a@b.c", false}, TargetCase{"gs://a%2Fb", false},
                      TargetCase{"az://ac-ct/cont", false}, TargetCase{"az://acct/co.nt", false},
                      TargetCase{"az://" + std::string(25, 'a') + "/cont", false},
                      TargetCase{"az://acct/c", false}));

TEST(Targets, BadTargetMasksTheSas) {
    const auto parsed = parse_objstore_target("az://a/c?sas=sv=1&sig=secret");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().text().find("secret"), std::string::npos) << parsed.error().text();
}

struct OptionCase {
    std::optional<std::string> query;
    std::string name;
    std::optional<std::string> value;
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, Read) {
    const OptionCase& c = GetParam();
    const std::optional<std::string_view> query = c.query ? std::optional<std::string_view>(*c.query) : std::nullopt;
    const std::optional<std::string_view> got = target_option(query, c.name);
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, Options,
                         ::testing::Values(OptionCase{std::nullopt, "auth", std::nullopt},
                                           OptionCase{"auth", "auth", std::nullopt},
                                           OptionCase{"auth=", "auth", ""},
                                           OptionCase{"region=a&region=b", "region", "a"},
                                           OptionCase{"xregion=a&region=b", "region", "b"},
                                           OptionCase{"endpoint=http%3A%2F%2Fh", "endpoint", "http%3A%2F%2Fh"},
                                           OptionCase{"anon=false", "anon", "false"}));

TEST(Sas, TakesTheRestOfTheQuery) {
    EXPECT_EQ(sas_option("endpoint=https://h&sas=?sv=2020-10-02&ss=b&sig=a%2Bb%3D"), "sv=2020-10-02&ss=b&sig=a%2Bb%3D");
    EXPECT_EQ(sas_option("sas="), "");
    EXPECT_EQ(sas_option("sas"), std::nullopt);
    EXPECT_EQ(sas_option("xsas=1"), std::nullopt);
}

TEST(UrlEncode, KeepsUnreservedOnly) {
    EXPECT_EQ(url_encode("~a-b_c.d"), "~a-b_c.d");
    EXPECT_EQ(url_encode("a/b c"), "a%2Fb%20c");
    EXPECT_EQ(url_encode("é"), "%C3%A9");
}

TEST(ObjectUrl, PerService) {
    const std::string key = "reports/2024/q 1.csv";
    EXPECT_EQ(object_url(Bucket{"bkt", GcsBackend{}}, key),
              "https://storage.googleapis.com/storage/v1/b/bkt/o/reports%2F2024%2Fq%201.csv?alt=media");
    EXPECT_EQ(object_url(Bucket{"bkt", S3Backend{"us-east-1", std::nullopt, std::nullopt}}, key),
              "https://bkt.s3.amazonaws.com/reports/2024/q%201.csv");
    EXPECT_EQ(object_url(Bucket{"bkt", S3Backend{"eu-west-1", std::nullopt, "http://127.0.0.1:9"}}, key),
              "http://127.0.0.1:9/bkt/reports/2024/q%201.csv");
    EXPECT_EQ(object_url(Bucket{"c", AzureBackend{"acct", std::nullopt, std::nullopt, std::nullopt}}, key),
              "https://acct.blob.core.windows.net/c/reports/2024/q%201.csv");
    EXPECT_EQ(object_url(Bucket{"bkt", S3Backend{"eu-west-1", std::nullopt, std::nullopt}}, "a"),
              "https://bkt.s3.eu-west-1.amazonaws.com/a");
}

TEST(AppendSas, AddsAfterTheQuery) {
    const Backend with_sas = AzureBackend{"a", "sv=1&sig=x", std::nullopt, std::nullopt};
    EXPECT_EQ(append_sas(with_sas, "https://h/c?restype=container"), "https://h/c?restype=container&sv=1&sig=x");
    EXPECT_EQ(append_sas(with_sas, "https://h/c/k"), "https://h/c/k?sv=1&sig=x");
    EXPECT_EQ(append_sas(GcsBackend{}, "https://h/c/k"), "https://h/c/k");
}

TEST(SharedKey, CanonicalisedResourceSortsDecodedPairs) {
    const std::string url = "https://a.blob.core.windows.net/c?restype=container&comp=list&delimiter=/&prefix=p%2F";
    EXPECT_EQ(shared_key_string_to_sign("a", url, "Sun, 06 Nov 1994 08:49:37 GMT"),
              "GET\n\n\n\n\n\n\n\n\n\n\n\nx-ms-date:Sun, 06 Nov 1994 08:49:37 GMT\nx-ms-version:2020-10-02\n"
              "/a/c\ncomp:list\ndelimiter:/\nprefix:p/\nrestype:container");
    // The emulator's path-style address names the account twice; the path is signed as sent.
    EXPECT_EQ(shared_key_string_to_sign("devstoreaccount1", "http://127.0.0.1:10000/devstoreaccount1/c/a%20b", "D"),
              "GET\n\n\n\n\n\n\n\n\n\n\n\nx-ms-date:D\nx-ms-version:2020-10-02\n/devstoreaccount1/devstoreaccount1/c/a%20b");
}

}  // namespace
}  // namespace tolvo::objstore
