#include <gtest/gtest.h>

#include <string>

#include "net/aws/sign.h"

namespace tolvo::aws {
namespace {

const AwsCredentials kCredentials{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", std::nullopt};
constexpr std::int64_t k20130524 = 1369353600;

std::string header(const SignedHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return "<absent>";
}

// The Authorization values below are what botocore's S3 signer
// (S3SigV4Auth, payload signing on) gives for the same request at the same
// second.
struct BotocoreCase {
    std::string url;
    std::string region;
    std::optional<std::string> token;
    std::string signed_headers;
    std::string signature;
};

class SignAgreesWithBotocore : public ::testing::TestWithParam<BotocoreCase> {};

TEST_P(SignAgreesWithBotocore, OnS3Gets) {
    const BotocoreCase& c = GetParam();
    AwsCredentials credentials = kCredentials;
    credentials.session_token = c.token;
    const SignedHeaders headers = sign_v4_at(credentials, {"GET", c.url, c.region, "s3", "", {}}, k20130524);
    EXPECT_EQ(header(headers, "x-amz-date"), "20130524T000000Z");
    EXPECT_EQ(header(headers, "x-amz-content-sha256"),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(header(headers, "authorization"), "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/" +
                                                    c.region + "/s3/aws4_request, SignedHeaders=" + c.signed_headers +
                                                    ", Signature=" + c.signature);
    if (c.token) {
        EXPECT_EQ(header(headers, "x-amz-security-token"), *c.token);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Botocore, SignAgreesWithBotocore,
    ::testing::Values(
        BotocoreCase{"https://examplebucket.s3.amazonaws.com/?list-type=2&delimiter=%2F&prefix=photos%2F2024%2F",
                     "us-east-1", std::nullopt, "host;x-amz-content-sha256;x-amz-date",
                     "25b6f6be7d3897a801e288b6c8fd9562fdfc18e0f121e952e512e76966af8c48"},
        BotocoreCase{"https://examplebucket.s3.eu-west-1.amazonaws.com/reports/2024/q1.csv", "eu-west-1",
                     std::nullopt, "host;x-amz-content-sha256;x-amz-date",
                     "c5e8c0065af3e6a2bcb132611ed630c50abfc54270bbdd800654adcf810a5801"},
        BotocoreCase{"http://127.0.0.1:4569/bucket/a%20b.txt", "us-east-1", "TOKEN/with+plus=",
                     "host;x-amz-content-sha256;x-amz-date;x-amz-security-token",
                     "0761af804209e06209c9aebaf8153d33bc3b74e66f5e6f7bf88582d38669db29"},
        BotocoreCase{"https://examplebucket.s3.amazonaws.com/test.txt?versionId=3&acl", "us-west-2", std::nullopt,
                     "host;x-amz-content-sha256;x-amz-date",
                     "e9d15d68a1628adcb359da20fb1cb47ce84a45390755a269171173f16c554dbd"}));

// Two URLs that must sign alike: the second is the canonical form of the first.
struct SameSignatureCase {
    std::string url;
    std::string canonical;
};

class SignsAsCanonical : public ::testing::TestWithParam<SameSignatureCase> {};

TEST_P(SignsAsCanonical, SameAuthorization) {
    auto sign = [](const std::string& url) {
        return header(sign_v4_at(kCredentials, {"GET", url, "us-east-1", "s3", "", {}}, k20130524), "authorization");
    };
    EXPECT_EQ(sign(GetParam().url), sign(GetParam().canonical));
    EXPECT_NE(sign(GetParam().url), sign(GetParam().canonical + "x"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignsAsCanonical,
    ::testing::Values(SameSignatureCase{"https://h.example", "https://h.example/"},
                      SameSignatureCase{"https://h.example/a b", "https://h.example/a%20b"},
                      SameSignatureCase{"https://h.example/dir%2Fsub", "https://h.example/dir/sub"},
                      SameSignatureCase{"https://h.example/?b=2&a=1&&c", "https://h.example/?a=1&b=2&c="},
                      SameSignatureCase{"https://h.example/?d=x/y+z", "https://h.example/?d=x%2Fy%2Bz"},
                      SameSignatureCase{"https://h.example/?k=%7e", "https://h.example/?k=~"}));

TEST(SignV4, ExtraHeadersAreSignedLowerCasedAndReturnedInOrder) {
    const SignedHeaders headers =
        sign_v4_at(kCredentials,
                   {"POST", "https://dynamodb.us-east-1.amazonaws.com/", "us-east-1", "dynamodb", "{}",
                    {{"Content-Type", "application/x-amz-json-1.0"}, {"X-Amz-Target", "DynamoDB_20120810.ListTables"}}},
                   k20130524);
    std::vector<std::string> names;
    for (const auto& [name, value] : headers) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"content-type", "host", "x-amz-content-sha256", "x-amz-date",
                                               "x-amz-target", "authorization"}));
    EXPECT_EQ(header(headers, "x-amz-content-sha256"), "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a");
    EXPECT_NE(header(headers, "authorization").find("SignedHeaders=content-type;host;x-amz-content-sha256;x-amz-date;"
                                                    "x-amz-target, "),
              std::string::npos);
}

struct EncodeCase {
    std::string in;
    bool keep_slashes;
    std::string out;
};

class UriEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(UriEncode, Bytes) { EXPECT_EQ(aws_uri_encode(GetParam().in, GetParam().keep_slashes), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(Cases, UriEncode,
                         ::testing::Values(EncodeCase{"~a-b_c.d", false, "~a-b_c.d"}, EncodeCase{"a/b", false, "a%2Fb"},
                                           EncodeCase{"a/b", true, "a/b"}, EncodeCase{"a b+c", false, "a%20b%2Bc"},
                                           EncodeCase{"é", true, "%C3%A9"}, EncodeCase{"", false, ""}));

TEST(PercentDecode, LeavesWhatIsNoEscape) {
    EXPECT_EQ(percent_decode("%2f%2F%zz%4"), "//%zz%4");
    EXPECT_EQ(percent_decode("a+b%20"), "a+b ");
    EXPECT_EQ(percent_decode("%"), "%");
    EXPECT_EQ(percent_decode("%4"), "%4");
}

TEST(HmacSha256, Rfc4231Vectors) {
    auto hex = [](const std::array<std::uint8_t, 32>& mac) {
        std::string out;
        for (std::uint8_t b : mac) {
            out.push_back("0123456789abcdef"[b >> 4]);
            out.push_back("0123456789abcdef"[b & 15]);
        }
        return out;
    };
    EXPECT_EQ(hex(hmac_sha256(std::string(20, '\x0b'), "Hi There")),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    // A key longer than the block is hashed first.
    EXPECT_EQ(hex(hmac_sha256(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

}  // namespace
}  // namespace tolvo::aws
