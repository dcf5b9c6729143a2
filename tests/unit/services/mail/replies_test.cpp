#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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

struct UidSetCase {
    std::vector<std::uint64_t> uids;
    std::string set;
};

class UidSet : public ::testing::TestWithParam<UidSetCase> {};

TEST_P(UidSet, JoinsRunsOfConsecutiveUids) { EXPECT_EQ(uid_set(GetParam().uids), GetParam().set); }

INSTANTIATE_TEST_SUITE_P(
    Cases, UidSet,
    ::testing::Values(UidSetCase{{5}, "5"}, UidSetCase{{1, 2, 3}, "1:3"}, UidSetCase{{1, 3, 4, 5, 9}, "1,3:5,9"},
                      // Only runs upwards: the UIDs keep the search's order.
                      UidSetCase{{5, 4, 3}, "5,4,3"}, UidSetCase{{7, 7}, "7,7"},
                      UidSetCase{{18446744073709551614u, 18446744073709551615u, 1},
                                 "18446744073709551614:18446744073709551615,1"}));

// What a server sent before the header commands: greeting, login, folder selection.
const std::string kOpening =
    "* OK [CAPABILITY IMAP4rev1 LITERAL+] ready.\r\n"
    "A001 OK Pre-login capabilities listed.\r\n"
    "A002 OK Logged in\r\n"
    "* 3 EXISTS\r\n* FLAGS (\\Answered \\Seen)\r\n* OK [UIDVALIDITY 17] UIDs valid\r\n"
    "A003 OK [READ-WRITE] Select completed.\r\n";

struct FetchCase {
    std::string replies;
    std::vector<std::pair<std::uint64_t, std::string>> headers;
};

class FetchedHeaders : public ::testing::TestWithParam<FetchCase> {};

TEST_P(FetchedHeaders, FollowTheLiteralsAndTheCompletions) {
    std::vector<std::pair<std::uint64_t, std::string>> got;
    for (FetchedSection& header : parse_fetched_sections(GetParam().replies, "HEADER"))
        got.emplace_back(header.uid, std::move(header.bytes));
    EXPECT_EQ(got, GetParam().headers);
}

// The parts of whole messages: each with its origin, and the size where the response gave one;
// the header section and parts of other sections are not the whole message's.
TEST(FetchedSections, KeepOriginsAndSizes) {
    const std::vector<FetchedSection> got = parse_fetched_sections(
        kOpening + "* 1 FETCH (UID 4 RFC822.SIZE 20 BODY[]<0> {5}\r\nX: \r\n)\r\n"
                   "* 1 FETCH (UID 4 BODY[]<16384> \"\")\r\n"
                   "* 2 FETCH (UID 5 BODY[] {3}\r\nabc)\r\n"
                   "* 2 FETCH (UID 5 BODY[HEADER]<0> {3}\r\nhdr)\r\n"
                   "* 2 FETCH (UID 5 BODY[TEXT]<0> {3}\r\ntxt)\r\n"
                   "* 2 FETCH (UID 5 BODY[]<x> {3}\r\nbad)\r\n"
                   "A004 OK done\r\n",
        "");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(std::tie(got[0].uid, got[0].origin, got[0].bytes), std::make_tuple(4u, 0u, std::string("X: \r\n")));
    EXPECT_EQ(got[0].size, std::optional<std::uint64_t>(20));
    EXPECT_EQ(std::tie(got[1].uid, got[1].origin, got[1].bytes), std::make_tuple(4u, 16384u, std::string()));
    EXPECT_EQ(got[1].size, std::nullopt);
    EXPECT_EQ(std::tie(got[2].uid, got[2].origin, got[2].bytes), std::make_tuple(5u, 0u, std::string("abc")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FetchedHeaders,
    ::testing::Values(
        FetchCase{kOpening + "* 1 FETCH (UID 4 BODY[HEADER]<0> {14}\r\nSubject: a\r\n\r\n)\r\n"
                             "* 2 FETCH (UID 9 BODY[HEADER]<0> {4}\r\nX:\r\n)\r\nA004 OK Fetch completed.\r\n",
                  {{4, "Subject: a\r\n\r\n"}, {9, "X:\r\n"}}},
        // Lines inside a literal that read like a completion or an untagged response are its text.
        FetchCase{kOpening + "* 1 FETCH (UID 4 BODY[HEADER] {69}\r\nA004 OK Fetch completed.\r\n"
                             "* 2 FETCH (UID 5 BODY[HEADER] {3}\r\nA: b\r\n\r\n)\r\nA004 OK done\r\n",
                  {{4, "A004 OK Fetch completed.\r\n* 2 FETCH (UID 5 BODY[HEADER] {3}\r\nA: b\r\n\r\n"}}},
        // A command the server did not complete with OK, or not at all, gives nothing.
        FetchCase{kOpening + "* 1 FETCH (UID 4 BODY[HEADER] {4}\r\nX:\r\n)\r\nA004 NO [SERVERBUG] failed\r\n", {}},
        FetchCase{kOpening + "* 1 FETCH (UID 4 BODY[HEADER] {4}\r\nX:\r\n)\r\n", {}},
        FetchCase{kOpening + "* 1 FETCH (UID 4 BODY[HEADER] {4}\r\nX:\r\n)\r\nA004 BAD bad\r\n"
                             "* 2 FETCH (UID 5 BODY[HEADER] {4}\r\nY:\r\n)\r\nA005 OK done\r\n",
                  {{5, "Y:\r\n"}}},
        // A literal cut short, or a response that does not parse, ends the reading: what a
        // completion closed before stays.
        FetchCase{kOpening + "* 1 FETCH (UID 4 BODY[HEADER] {4}\r\nX:\r\n)\r\nA004 OK done\r\n"
                             "* 2 FETCH (UID 5 BODY[HEADER] {400}\r\nY: cut\r\n)\r\nA005 OK done\r\n",
                  {{4, "X:\r\n"}}},
        FetchCase{kOpening + "* 1 FETCH (UID 4 BODY[HEADER] {4}\r\nX:\r\n)\r\nA004 OK done\r\n"
                             "* 2 FETCH (UID 5 BODY[HEADER] {4}\r\nY:\r\n junk)\r\n"
                             "* 3 FETCH (UID 6 BODY[HEADER] {4}\r\nZ:\r\n)\r\nA005 OK done\r\n",
                  {{4, "X:\r\n"}}},
        FetchCase{kOpening + "* 1 FETCH (UID 4 BODY[HEADER] {4}\r\nX:\r\n) trailing\r\nA004 OK done\r\n", {}},
        // The UID after the section, a quoted section, NIL, other items and other sections.
        FetchCase{kOpening + "* 1 FETCH (FLAGS (\\Seen (x \"y)\")) BODY[HEADER] {4}\r\nX:\r\n UID 4)\r\n"
                             "* 2 FETCH (UID 5 BODY[HEADER] \"Subject: \\\"q\\\" \\\\\")\r\n"
                             "* 3 FETCH (UID 6 BODY[HEADER] NIL)\r\n"
                             "* 3 FETCH (UID 6 FLAGS (\\Seen))\r\n"
                             "* 4 FETCH (UID 7 BODY[HEADER.FIELDS (SUBJECT)] {4}\r\nS:\r\n)\r\n"
                             "* 5 FETCH (BODY[HEADER] {4}\r\nN:\r\n)\r\n"
                             "A004 OK done\r\n",
                  {{4, "X:\r\n"}, {5, "Subject: \"q\" \\"}}},
        // Any letter case; line ends without carriage returns; 8-bit bytes as sent.
        FetchCase{"* 1 fetch (uid 4 body[header]<0> {8}\n\xe9t\xc3\xa9: \xff\n)\na004 ok done\n",
                  {{4, "\xe9t\xc3\xa9: \xff\n"}}},
        // A literal on another response's line is passed over whole.
        FetchCase{kOpening + "* LIST () \"/\" {11}\r\nA004 OK x\r\n\r\n* 1 FETCH (UID 4 BODY[HEADER] {4}\r\nX:\r\n)\r\n"
                             "+ go on\r\n\r\nA004 OK done\r\n",
                  {{4, "X:\r\n"}}},
        FetchCase{"", {}}, FetchCase{"* 1 FETCH (UID 4 BODY[HEADER] {99999999999999999999}\r\n", {}}));

}  // namespace
}  // namespace tolvo::mail
