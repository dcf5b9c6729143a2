#include <gtest/gtest.h>

#include "files/objstore/pages.h"

namespace tolvo::objstore {
namespace {

// A page as one line: prefixes, then objects as key:size:updated ("-" for
// none), then the token.
std::string shown(const std::expected<ListingPage, std::string>& page) {
    if (!page) return "error " + page.error();
    std::string out = "prefixes";
    for (const std::string& p : page->prefixes) out += " [" + p + "]";
    out += " objects";
    for (const ListedObject& o : page->objects)
        out += " [" + o.key + ":" + (o.size ? std::to_string(*o.size) : "-") + ":" + o.updated.value_or("-") + "]";
    out += " token " + page->next_token.value_or("-");
    return out;
}

struct PageCase {
    std::string body;
    std::string expected;  // a prefix of `shown`
};

class GcsPages : public ::testing::TestWithParam<PageCase> {};
class S3Pages : public ::testing::TestWithParam<PageCase> {};
class AzurePages : public ::testing::TestWithParam<PageCase> {};

TEST_P(GcsPages, Read) { EXPECT_TRUE(shown(read_gcs_page(GetParam().body)).starts_with(GetParam().expected)) << shown(read_gcs_page(GetParam().body)); }
TEST_P(S3Pages, Read) { EXPECT_TRUE(shown(read_s3_page(GetParam().body)).starts_with(GetParam().expected)) << shown(read_s3_page(GetParam().body)); }
TEST_P(AzurePages, Read) { EXPECT_TRUE(shown(read_azure_page(GetParam().body)).starts_with(GetParam().expected)) << shown(read_azure_page(GetParam().body)); }

INSTANTIATE_TEST_SUITE_P(
    Cases, GcsPages,
    ::testing::Values(
        PageCase{R"({"prefixes":["a/","a//b//",7],"items":[{"name":"k","size":"12","updated":"2024-01-01T00:00:00Z"},)"
                 R"({"name":"dir/"},{"size":"1"},{"name":"n","size":12},{"name":"m","size":"12abc"},)"
                 R"({"name":"p","size":"+5"}],"nextPageToken":"T"})",
                 "prefixes [a] [a//b/] objects [k:12:2024-01-01T00:00:00Z] [n:-:-] [m:-:-] [p:5:-] token T"},
        PageCase{R"({"items":[],"nextPageToken":""})", "prefixes objects token -"},
        PageCase{R"([1,2])", "prefixes objects token -"},
        PageCase{R"({"error":{"code":403,"message":"Access denied."}})", "error Access denied."},
        PageCase{"not json", "error listing: "},
        PageCase{std::string(100, '[') + std::string(100, ']'), "error listing: "}));

INSTANTIATE_TEST_SUITE_P(
    Cases, S3Pages,
    ::testing::Values(
        PageCase{"<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Prefix>p/</Prefix>"
                 "<Contents><Key>p/a&amp;b</Key><Size>3</Size><LastModified>2024-01-01T00:00:00.000Z</LastModified>"
                 "</Contents><Contents><Size>9</Size></Contents><Contents><Key>p/c</Key></Contents>"
                 "<Contents><Key>p/d/</Key><Size>0</Size></Contents>"
                 "<CommonPrefixes><Prefix>p/x/</Prefix></CommonPrefixes>"
                 "<NextContinuationToken>1/2+3=</NextContinuationToken></ListBucketResult>",
                 "prefixes [p/x] objects [p/a&b:3:2024-01-01T00:00:00.000Z] [p/c:-:-] token 1/2+3="},
        PageCase{"<ListBucketResult><Contents><Key><![CDATA[k<1>]]></Key><Size>12abc</Size></Contents>"
                 "</ListBucketResult>",
                 "prefixes objects [k<1>:-:-] token -"},
        PageCase{"<ListBucketResult><Contents><Key>k&#233;</Key></Contents></ListBucketResult>",
                 "prefixes objects [ké:-:-] token -"},
        PageCase{"<ListBucketResult><Contents>", "error listing: "},
        PageCase{"<ListBucketResult>&bogus;</ListBucketResult>", "error listing: unknown entity"},
        PageCase{"<ListBucketResult></b>", "error listing: "},
        PageCase{"<ListBucketResult/>", "prefixes objects token -"},
        PageCase{"<s3:ListBucketResult xmlns:s3=\"x\"></s3:ListBucketResult>", "prefixes objects token -"},
        // A page that is no listing is not an empty bucket.
        PageCase{"<html><head><title>Sign in</title></head><body/></html>",
                 "error listing: the reply is no bucket listing: its root element is <html>, not <ListBucketResult>"},
        PageCase{"<?xml version=\"1.0\"?><Error><Code>AccessDenied</Code></Error>",
                 "error listing: the reply is no bucket listing: its root element is <Error>, not <ListBucketResult>"},
        PageCase{"<EnumerationResults/>",
                 "error listing: the reply is no bucket listing: its root element is <EnumerationResults>, not "
                 "<ListBucketResult>"}));

INSTANTIATE_TEST_SUITE_P(
    Cases, AzurePages,
    ::testing::Values(
        PageCase{"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><EnumerationResults><Blobs>"
                 "<Blob><Name>dir/</Name><Properties><Last-Modified>Sun, 06 Nov 1994 08:49:37 GMT</Last-Modified>"
                 "<Content-Length>0</Content-Length></Properties></Blob>"
                 "<BlobPrefix><Name>p/</Name></BlobPrefix><Blob><Properties/></Blob></Blobs>"
                 "<NextMarker /></EnumerationResults>",
                 "prefixes [p] objects [dir/:0:Sun, 06 Nov 1994 08:49:37 GMT] [:-:-] token -"},
        PageCase{"<EnumerationResults><NextMarker></NextMarker></EnumerationResults>", "prefixes objects token -"},
        PageCase{"<EnumerationResults><NextMarker>M2</NextMarker></EnumerationResults>", "prefixes objects token M2"},
        PageCase{"nope", "error listing XML: "},
        PageCase{"<html><body>Sign in</body></html>",
                 "error listing XML: the reply is no bucket listing: its root element is <html>, not "
                 "<EnumerationResults>"}));

TEST(ParseSize, DecimalOnly) {
    EXPECT_EQ(parse_size("12"), 12);
    EXPECT_EQ(parse_size("+12"), 12);
    EXPECT_EQ(parse_size("-3"), -3);
    EXPECT_EQ(parse_size("+-3"), std::nullopt);
    EXPECT_EQ(parse_size(""), std::nullopt);
    EXPECT_EQ(parse_size("1e3"), std::nullopt);
    EXPECT_EQ(parse_size("99999999999999999999"), std::nullopt);
}

}  // namespace
}  // namespace tolvo::objstore
