#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "services/mail/imap.h"
#include "services/mail/message.h"

namespace tolvo::mail {
namespace {

struct ListCase {
    std::string line;
    std::optional<std::string> name;
};

class ListLine : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListLine, Names) { EXPECT_EQ(parse_list_line(GetParam().line), GetParam().name); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ListLine,
    ::testing::Values(ListCase{R"(* LIST (\HasNoChildren) "/" "a\"b")", "a\"b"},
                      ListCase{R"(* LIST (\HasNoChildren) "." INBOX)" "\r", "INBOX"},
                      ListCase{R"(* LSUB () "/" "Sent Items")", "Sent Items"},
                      ListCase{R"(* LIST () "/" "back\\slash")", "back\\slash"},
                      ListCase{R"(* STATUS INBOX (MESSAGES 3))", std::nullopt},
                      ListCase{"* list () \"/\" INBOX", std::nullopt}, ListCase{"* LIST", std::nullopt},
                      // A lone quote at the end opens a name it never closes.
                      ListCase{R"(* LIST () x")", std::nullopt}));

TEST(SearchReply, TakesUidsInOrder) {
    EXPECT_EQ(parse_search_reply("* SEARCH 5 +7 x -1 5\r\n* OK\r\n* SEARCH 18446744073709551615 18446744073709551616\n"),
              (std::vector<std::uint64_t>{5, 7, 5, 18446744073709551615u}));
    EXPECT_TRUE(parse_search_reply("* SEARCH\r\n").empty());
}

TEST(EncodeFolder, KeepsTheUnreservedAndSlash) {
    EXPECT_EQ(encode_folder("Sent Items"), "Sent%20Items");
    EXPECT_EQ(encode_folder("INBOX/Archive~1_a.b-c"), "INBOX/Archive~1_a.b-c");
    EXPECT_EQ(encode_folder("caf\xc3\xa9;UID=1"), "caf%C3%A9%3BUID%3D1");
}

struct SniffCase {
    std::string bytes;
    std::optional<std::string> label;
};

class Sniff : public ::testing::TestWithParam<SniffCase> {};

TEST_P(Sniff, FindsTheDeclaredCharset) { EXPECT_EQ(sniff_mail_charset(std::nullopt, GetParam().bytes), GetParam().label); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Sniff,
    ::testing::Values(SniffCase{"Content-Type: text/plain; charset=\"ISO-8859-1\"\n\nx", "ISO-8859-1"},
                      SniffCase{"content-type: text/plain;\n charset=koi8-r; format=flowed\n\n", "koi8-r"},
                      SniffCase{"Content-Type: text/plain\nX: charset=utf-8\n\n", std::nullopt},
                      SniffCase{"Subject: x\n\nContent-Type: text/plain; charset=utf-8\n", std::nullopt},
                      SniffCase{"Content-Type: text/plain; charset=\"\"\r\n\r\n", std::nullopt},
                      SniffCase{"Content-Type: text/plain; charset=windows-1251\r\n\r\nbody", "windows-1251"}));

TEST(CurlLogin, TheTargetPasswordMovesToTheConfig) {
    auto read = read_imap_target("imaps://me%40x:a%5C%22b@mail.example:993/INBOX/Archive");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first.base_url, "imaps://mail.example:993");
    EXPECT_EQ(read->first.args, (std::vector<std::string>{"-K", "-"}));
    EXPECT_EQ(read->first.config, "user = \"me@x:a\\\\\\\"b\"\n");
    EXPECT_EQ(read->second, "INBOX/Archive");
}

}  // namespace
}  // namespace tolvo::mail
