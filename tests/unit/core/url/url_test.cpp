#include "core/url/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/url/url_parts.h"

namespace tolvo {
namespace {

struct UrlCase {
    const char* input;
    const char* base;      // nullptr: parsed without a base
    const char* expected;  // nullptr: no valid URL
};

std::optional<std::string> parsed(const char* input, const char* base) {
    std::optional<Url> base_url;
    if (base) {
        base_url = parse_url(base);
        if (!base_url) return "base did not parse";
    }
    std::optional<Url> url = parse_url(input, base_url ? &*base_url : nullptr);
    if (!url) return std::nullopt;
    return serialize_url(*url);
}

void check(const UrlCase& c) {
    const std::optional<std::string> got = parsed(c.input, c.base);
    if (c.expected) EXPECT_EQ(got, std::string(c.expected)) << c.input;
    else EXPECT_EQ(got, std::nullopt) << c.input;
}

TEST(Url, SchemesPortsAndPaths) {
    const UrlCase cases[] = {
        {"HTTP://EXAMPLE.COM:80/a/./b/../c", nullptr, "http://example.com/a/c"},
        {"https://example.com:443", nullptr, "https://example.com/"},
        {"https://example.com:8443/x", nullptr, "https://example.com:8443/x"},
        {"ws://example.com:80/", nullptr, "ws://example.com/"},
        {"ftp://example.com:21/f", nullptr, "ftp://example.com/f"},
        {"http://example.com:/", nullptr, "http://example.com/"},
        {"http://example.com:65536/", nullptr, nullptr},
        {"http://example.com:8x/", nullptr, nullptr},
        {"http://example.com/%2e%2E/b/%2e/c", nullptr, "http://example.com/b/c"},
        {"http://example.com/a/..", nullptr, "http://example.com/"},
        {"http://example.com/a/../../..", nullptr, "http://example.com/"},
        {"http:\\\\example.com\\a\\b", nullptr, "http://example.com/a/b"},
        {" \t http://exa\nmple.com/p\tq \n", nullptr, "http://example.com/pq"},
        {"https://example.com/\xC3\xA4?\xC3\xA4 '#\xC3\xA4 `", nullptr,
         "https://example.com/%C3%A4?%C3%A4%20%27#%C3%A4%20%60"},
        {"http://example.com/a b{c}^?d e", nullptr, "http://example.com/a%20b%7Bc%7D%5E?d%20e"},
        {"http://user:pa ss@example.com/", nullptr, "http://user:pa%20ss@example.com/"},
        {"http://a@b@example.com/", nullptr, "http://a%40b@example.com/"},
        {"http://@example.com/", nullptr, "http://example.com/"},
        {"http://user@/", nullptr, nullptr},
        {"http:///x", nullptr, "http://x/"},
        {"http://", nullptr, nullptr},
        {"mailto:Someone@Example.com", nullptr, "mailto:Someone@Example.com"},
        {"urn:isbn:0451450523", nullptr, "urn:isbn:0451450523"},
        {"a:b #c", nullptr, "a:b%20#c"},
        {"a: b", nullptr, "a: b"},
        {"web+demo:/.//not-a-host/", nullptr, "web+demo:/.//not-a-host/"},
        {"sc://\xC3\xB1.test/", nullptr, "sc://%C3%B1.test/"},
        {"sc://a b/", nullptr, nullptr},
        {"foo://", nullptr, "foo://"},
        {"file:///C:/x/../y", nullptr, "file:///C:/y"},
        {"file:///C:/..", nullptr, "file:///C:/"},
        {"file://localhost/etc", nullptr, "file:///etc"},
        {"file:c|/x", nullptr, "file:///c:/x"},
        {"relative/path", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const UrlCase& c : cases) check(c);
}

TEST(Url, JoinsOntoABase) {
    const char* page = "http://example.com/docs/page.html?old#frag";
    const UrlCase cases[] = {
        {"img/x.png", page, "http://example.com/docs/img/x.png"},
        {"../a", page, "http://example.com/a"},
        {"../../../a", page, "http://example.com/a"},
        {"/abs?q", page, "http://example.com/abs?q"},
        {"//other.org/x", page, "http://other.org/x"},
        {"?q", page, "http://example.com/docs/page.html?q"},
        {"#f", page, "http://example.com/docs/page.html?old#f"},
        {"", page, "http://example.com/docs/page.html?old"},
        {"http:x", page, "http://example.com/docs/x"},
        {"https:x", page, "https://x/"},
        {".", page, "http://example.com/docs/"},
        {"x", "mailto:a@b", nullptr},
        {"#y", "mailto:a@b", "mailto:a@b#y"},
        {"b", "file:///C:/a", "file:///C:/b"},
        {"/d", "file:///C:/a/b", "file:///C:/d"},
    };
    for (const UrlCase& c : cases) check(c);
}

TEST(Url, Hosts) {
    const UrlCase cases[] = {
        {"http://0x7f.1/", nullptr, "http://127.0.0.1/"},
        {"http://127.0.0.1./", nullptr, "http://127.0.0.1/"},
        {"http://2130706433/", nullptr, "http://127.0.0.1/"},
        {"http://0300.0250.0.1/", nullptr, "http://192.168.0.1/"},
        {"http://256.0.0.1/", nullptr, nullptr},
        {"http://1.2.3.4.5/", nullptr, nullptr},
        {"http://4294967296/", nullptr, nullptr},
        {"http://1.2.3.09/", nullptr, nullptr},
        {"http://foo.0x4/", nullptr, nullptr},
        {"http://1.2.3.4.example/", nullptr, "http://1.2.3.4.example/"},
        {"http://[0:0:0:0:0:0:0:1]/", nullptr, "http://[::1]/"},
        {"http://[2001:DB8:0:0:1:0:0:1]:8080/", nullptr, "http://[2001:db8::1:0:0:1]:8080/"},
        {"http://[::ffff:192.0.2.1]/", nullptr, "http://[::ffff:c000:201]/"},
        {"http://[1:0::]/", nullptr, "http://[1::]/"},
        {"http://[0:1:0:1:0:1:0:1]/", nullptr, "http://[0:1:0:1:0:1:0:1]/"},
        {"http://[1::2::3]/", nullptr, nullptr},
        {"http://[::1/", nullptr, nullptr},
        {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, nullptr},
        {"http://[::1.2.3]/", nullptr, nullptr},
        {"http://ex%41mple.COM/", nullptr, "http://example.com/"},
        {"http://a<b/", nullptr, nullptr},
        {"http://%zz/", nullptr, nullptr},
        {"https://m\xC3\xBCnchen.de/", nullptr, "https://xn--mnchen-3ya.de/"},
        {"https://xn--mnchen-3ya.DE/", nullptr, "https://xn--mnchen-3ya.de/"},
        {"https://fa\xC3\x9F.de/", nullptr, "https://xn--fa-hia.de/"},
        {"https://\xEF\xBD\x85\xEF\xBD\x98\xEF\xBD\x81\xEF\xBD\x8D\xEF\xBD\x90\xEF\xBD\x8C\xEF\xBD\x85.com/", nullptr,
         "https://example.com/"},
        {"http://a..b/", nullptr, "http://a..b/"},
        {"http://example.com./", nullptr, "http://example.com./"},
    };
    for (const UrlCase& c : cases) check(c);
}

// A serialized URL reads back as itself.
TEST(Url, SerializationIsAFixedPoint) {
    for (const char* input : {"http://EXAMPLE.com/a/../b?c d#e f", "a:b #c", "web+demo:/.//x", "file:c|/x",
                              "https://[::ffff:1.2.3.4]:99/%7e", "sc://\xC3\xB1/x y", "mailto: a "}) {
        const std::optional<Url> once = parse_url(input);
        ASSERT_TRUE(once) << input;
        const std::string text = serialize_url(*once);
        const std::optional<Url> twice = parse_url(text);
        ASSERT_TRUE(twice) << text;
        EXPECT_EQ(serialize_url(*twice), text) << input;
    }
}

TEST(Url, SerializesWithoutTheFragment) {
    const std::optional<Url> url = parse_url("https://example.com/p?q#f");
    ASSERT_TRUE(url);
    EXPECT_EQ(serialize_url(*url, false), "https://example.com/p?q");
}

TEST(UrlParts, PercentDecodeKeepsStrayPercents) {
    EXPECT_EQ(url::percent_decode("a%41%4g%"), "aA%4g%");
    std::string out;
    url::append_percent_encoded(out, "a b/\x7F", url::EncodeSet::Component);
    EXPECT_EQ(out, "a%20b%2F%7F");
}

}  // namespace
}  // namespace tolvo
