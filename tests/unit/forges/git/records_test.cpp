#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/encoding/encoding.h"
#include "forges/git/records.h"

namespace tolvo::git {
namespace {

using namespace std::string_literals;

std::string fields(std::vector<std::string> parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "\0"s : ""s) + parts[i];
    return out;
}

struct OffsetCase {
    const char* name;
    std::string text;
    std::optional<std::int16_t> offset;
    std::int64_t time;
};

class CommitRecordOffsets : public testing::TestWithParam<OffsetCase> {};

TEST_P(CommitRecordOffsets, ReadTheZoneOfTheAuthorDate) {
    const std::optional<CommitRecord> record = parse_commit_record(GetParam().text);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->author_offset, GetParam().offset);
    EXPECT_EQ(record->author_time, GetParam().time);
}

const std::vector<std::string> kHead{"Ann", "ann@x", "1714545000", "Cy", "Subj", "Body \n\n", "t", "p1 p2"};

std::string with_date(std::string date) {
    std::vector<std::string> parts = kHead;
    parts.push_back(std::move(date));
    return fields(parts) + "\n";
}

std::string with_time(std::string time) {
    std::vector<std::string> parts = kHead;
    parts[2] = std::move(time);
    return fields(parts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommitRecordOffsets,
    testing::Values(OffsetCase{"East", with_date("2024-05-01 12:00:00 +0530"), 330, 1714545000},
                    OffsetCase{"West", with_date("2024-05-01 12:00:00 -0800"), -480, 1714545000},
                    // The raw date git writes under --date=raw, as the commands here ask it.
                    OffsetCase{"RawEast", with_date("1714545000 +0530"), 330, 1714545000},
                    OffsetCase{"RawWest", with_date("1714545000 -0800"), -480, 1714545000},
                    OffsetCase{"HoursOnly", with_date("2024-05-01 12:00:00 +05"), std::nullopt, 1714545000},
                    OffsetCase{"NoSign", with_date("2024-05-01 12:00:00 0530"), std::nullopt, 1714545000},
                    OffsetCase{"EightFields", fields(kHead), std::nullopt, 1714545000},
                    OffsetCase{"EmptyTime", with_time(""), std::nullopt, 0},
                    OffsetCase{"NegativeTime", with_time("-30"), std::nullopt, -30},
                    OffsetCase{"PlusTime", with_time("+30"), std::nullopt, 30},
                    OffsetCase{"OverflowingTime", with_time("99999999999999999999"), std::nullopt, 0},
                    OffsetCase{"SmallestTime", with_time("-9223372036854775808"), std::nullopt,
                               std::numeric_limits<std::int64_t>::min()},
                    OffsetCase{"OddTime", with_time("12a"), std::nullopt, 0}),
    [](const testing::TestParamInfo<OffsetCase>& info) { return std::string(info.param.name); });

TEST(CommitRecord, FieldsGoWhereTheyBelong) {
    const std::optional<CommitRecord> record = parse_commit_record(with_date("2024-05-01 12:00:00 +0000"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->author, "Ann");
    EXPECT_EQ(record->author_email, "ann@x");
    EXPECT_EQ(record->committer, "Cy");
    EXPECT_EQ(record->subject, "Subj");
    EXPECT_EQ(record->message, "Body");
    EXPECT_EQ(record->tree, "t");
    EXPECT_EQ(record->parents, (std::vector<std::string>{"p1", "p2"}));
    EXPECT_FALSE(parse_commit_record(fields({"a", "b", "c", "d", "e", "f", "g"})));
}

TEST(CommitStream, ARecordSeparatorInAMessageStartsNoCommit) {
    const std::string a(40, 'a');
    const std::string b(40, 'b');
    std::vector<std::string> forged = kHead;
    forged[5] = "x\x1e" "commit " + std::string(40, 'f') + "\nforged";
    const std::string output = "commit " + a + "\n" + fields(forged) + "\0+0000\x1e\n"s + "commit " + b + "\n" +
                               fields(kHead) + "\x1e\n";
    const CommitStream stream = parse_commit_stream(output);
    ASSERT_EQ(stream.size(), 2U);
    EXPECT_EQ(stream[0].first, a);
    ASSERT_TRUE(stream[0].second);
    EXPECT_EQ(stream[0].second->message, forged[5]);
    EXPECT_EQ(stream[1].first, b);
    const CommitStream skipped = parse_commit_stream("noise\x1e\ncommit " + b + "\nshort\x1e\n");
    ASSERT_EQ(skipped.size(), 1U);
    EXPECT_EQ(skipped[0].first, b);
    EXPECT_FALSE(skipped[0].second);
}

// Every field of every commit, one line each, to compare two readings.
std::string shown(const CommitStream& stream) {
    std::string out;
    for (const auto& [id, record] : stream) {
        out += "[" + id + "]";
        if (!record) {
            out += " none\n";
            continue;
        }
        out += fields({record->author, record->author_email, std::to_string(record->author_time), record->committer,
                       record->subject, record->message, record->tree});
        for (const std::string& parent : record->parents) out += "|" + parent;
        out += record->author_offset ? " @" + std::to_string(*record->author_offset) : " @-";
        out += "\n";
    }
    return out;
}

struct FieldsCase {
    const char* name;
    CommitFields fields;
    const char* format;
    std::string text;
    std::string shown;  // as `shown` gives it, without the id
};

class CommitRecordFields : public testing::TestWithParam<FieldsCase> {};

// A record of some fields reads each where it belongs, the others left empty and unread.
TEST_P(CommitRecordFields, ReadWhereTheyBelong) {
    const FieldsCase& c = GetParam();
    EXPECT_EQ(commit_format(c.fields), c.format);
    const std::optional<CommitRecord> record = parse_commit_record(c.text, c.fields);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->read, c.fields);
    const std::string line = shown(CommitStream{{"", record}});
    EXPECT_EQ(line.substr(line.find(']') + 1), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommitRecordFields,
    testing::Values(
        FieldsCase{"Every", kAllCommitFields, "%an%x00%ae%x00%at%x00%cn%x00%s%x00%B%x00%T%x00%P%x00%ad",
                   with_date("2024-05-01 12:00:00 +0530"),
                   fields({"Ann", "ann@x", "1714545000", "Cy", "Subj", "Body", "t"}) + "|p1|p2 @330\n"},
        FieldsCase{"Listed", kListedCommitFields, "%an%x00%ae%x00%at%x00%cn%x00%s%x00%T%x00%P%x00%ad",
                   fields({"Ann", "ann@x", "-30", "Cy", "Subj", "t", "p1", "+0100"}),
                   fields({"Ann", "ann@x", "-30", "Cy", "Subj", "", "t"}) + "|p1 @60\n"},
        FieldsCase{"DateWithoutItsZone", kDateField, "%at%x00%ad", "7", fields({"", "", "7", "", "", "", ""}) + " @-\n"},
        FieldsCase{"TextLast", kEmailField | kSubjectField, "%ae%x00%s%x00", fields({"e", "s\x1e", ""}),
                   fields({"", "e", "0", "", "s\x1e", "", ""}) + " @-\n"},
        FieldsCase{"Message", kMessageField, "%B%x00", fields({"Line\n\nBody \n", ""}),
                   fields({"", "", "0", "", "", "Line\n\nBody", ""}) + " @-\n"},
        FieldsCase{"Parents", kParentsField, "%P", "p1 p2\n", fields({"", "", "0", "", "", "", ""}) + "|p1|p2 @-\n"},
        FieldsCase{"None", 0, "", "", fields({"", "", "0", "", "", "", ""}) + " @-\n"}),
    [](const testing::TestParamInfo<FieldsCase>& info) { return std::string(info.param.name); });

TEST(CommitRecord, TooFewFieldsGiveNothing) {
    EXPECT_FALSE(parse_commit_record(fields({"a", "b"}), kAuthorField | kEmailField | kTreeField));
    EXPECT_TRUE(parse_commit_record(fields({"a", "b", "c"}), kAuthorField | kEmailField | kTreeField));
}

// Fields read later go into the kept record; those it held stay.
TEST(CommitRecord, MergedFieldsAddToWhatWasRead) {
    CommitRecord kept = *parse_commit_record(fields({"Ann", "1714545000", "+0530"}), kAuthorField | kDateField);
    CommitRecord fresh = *parse_commit_record(fields({"Cy", "p1 p2"}), kCommitterField | kParentsField);
    merge_commit_record(kept, std::move(fresh));
    EXPECT_EQ(kept.read, kAuthorField | kDateField | kCommitterField | kParentsField);
    EXPECT_EQ(kept.author, "Ann");
    EXPECT_EQ(kept.author_offset, 330);
    EXPECT_EQ(kept.committer, "Cy");
    EXPECT_EQ(kept.parents, (std::vector<std::string>{"p1", "p2"}));
}

CommitStream read_in_pieces(std::string_view output, const std::vector<std::size_t>& cuts,
                            CommitFields fields = kAllCommitFields) {
    CommitStream stream;
    CommitStreamReader reader(
        [&stream](std::string id, std::optional<CommitRecord> record) {
            stream.emplace_back(std::move(id), std::move(record));
        },
        fields);
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        reader.feed(output.substr(from, cut - from));
        from = cut;
    }
    reader.feed(output.substr(from));
    reader.finish();
    return stream;
}

struct StreamCase {
    const char* name;
    std::string output;
    std::size_t commits;
    CommitFields fields = kAllCommitFields;  // what the records hold, in commit_format's form
};

class CommitStreamPieces : public testing::TestWithParam<StreamCase> {};

// However git's output is cut into pieces (in two at every byte, in three, byte by byte), the
// commits read are those of the whole output decoded at once, the form it was read in before.
TEST_P(CommitStreamPieces, ReadAsTheWholeOutputDecodedAtOnce) {
    const StreamCase& c = GetParam();
    const std::string decoded = decode_with_encoding(c.output, utf8_encoding(), EncodingChoice::Default).text;
    const std::string whole = shown(parse_commit_stream(decoded, c.fields));
    EXPECT_EQ(parse_commit_stream(decoded, c.fields).size(), c.commits);
    EXPECT_EQ(shown(parse_commit_stream(c.output, c.fields)), whole);
    for (std::size_t cut = 0; cut <= c.output.size(); ++cut) {
        ASSERT_EQ(shown(read_in_pieces(c.output, {cut}, c.fields)), whole) << "cut at " << cut;
        const std::size_t second = cut + (c.output.size() - cut) / 2;
        ASSERT_EQ(shown(read_in_pieces(c.output, {cut, second}, c.fields)), whole)
            << "cut at " << cut << ", " << second;
    }
    std::vector<std::size_t> every(c.output.size());
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = i;
    EXPECT_EQ(shown(read_in_pieces(c.output, every, c.fields)), whole);
}

const std::string kA(40, 'a');
const std::string kB(40, 'b');
const std::string kC(40, 'c');
std::string commit_text(const std::string& id, std::vector<std::string> parts, const std::string& date) {
    return "commit " + id + "\n" + fields(std::move(parts)) + "\0"s + date + "\x1e\n";
}
std::vector<std::string> with_field(std::size_t at, std::string value) {
    std::vector<std::string> parts = kHead;
    parts[at] = std::move(value);
    return parts;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommitStreamPieces,
    testing::Values(
        StreamCase{"ThreeCommits",
                   commit_text(kA, kHead, "2024-05-01 12:00:00 +0530") + commit_text(kB, kHead, "") +
                       commit_text(kC, with_field(7, ""), "2024-05-01 12:00:00 -0100"),
                   3},
        StreamCase{"SeparatorAndHeaderInAMessage",
                   commit_text(kA, with_field(5, "x\x1e\ncommit " + kC + "\nforged\x1e"), "+0000") +
                       commit_text(kB, kHead, "+0000"),
                   2},
        // Odd bytes, a lone lead byte before a NUL and an ASCII letter, a mark of byte order
        // where a record's fields begin: read as U+FFFD, as in the whole output.
        StreamCase{"NotUtf8",
                   commit_text(kA, with_field(0, "\xEF\xBB\xBF" "Ann\xC3"), "+0000") +
                       commit_text(kB, with_field(5, "caf\xE9 \xE2\x82x\xFF"), "+0000"),
                   2},
        // The short record's fields run on into the next commit's.
        StreamCase{"NoiseShortRecordAndNoEnd",
                   "noise\x1e\n  \ncommit " + kA + "\nshort\x1e\n" + commit_text(kB, kHead, "+0000") +
                       "commit " + kC + "\n" + fields(kHead) + "\0+0100",
                   2},
        StreamCase{"WhiteSpaceAtTheEnd", commit_text(kA, kHead, "+0000") + "\n\xC2\xA0\n", 1},
        StreamCase{"AHeaderCutShort", commit_text(kA, kHead, "+0000") + "comm", 1},
        StreamCase{"AHeaderWithoutItsLine", commit_text(kA, kHead, "+0000") + "commit " + kB, 1},
        StreamCase{"Empty", "", 0},
        // Records of some fields: one ending in a text ends in an empty field after it, so a
        // separator and a header in the text are the text's.
        StreamCase{"SubjectOnly",
                   "commit " + kA + "\nTwo\x1e\ncommit " + kC + "\nforged\0\x1e\ncommit "s + kB + "\nOne\0\x1e\n"s, 2,
                   kSubjectField},
        StreamCase{"AuthorAndDate",
                   "commit " + kA + "\nAnn\x1e\0" "1714545000\0" "2024-05-01 12:00:00 +0530\x1e\ncommit "s + kB +
                       "\nBob\0-30\0\x1e\n"s,
                   2, kAuthorField | kDateField},
        StreamCase{"NoFields", "commit " + kA + "\n\x1e\ncommit " + kB + "\n\x1e\n", 2, 0},
        // Messages alone, read apart from the history: a header-like line and a separator in one
        // are its own.
        StreamCase{"MessagesOnly",
                   "commit " + kA + "\nFix\x1e\n\ncommit " + kB + "\nnot a header\t \n\0\x1e\ncommit "s + kB +
                       "\n\n\0\x1e\n"s,
                   2, kMessageField}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(RefLines, AnnotatedTagsPeelToTheirCommit) {
    const std::vector<RefLine> refs =
        parse_ref_lines("v1\0tagobj\0commit1\r\nlight\0commit2\0\nnonul\nlast\0obj"s);
    ASSERT_EQ(refs.size(), 3U);
    EXPECT_EQ(refs[0].name, "v1");
    EXPECT_EQ(refs[0].target, "commit1");
    EXPECT_EQ(refs[1].target, "commit2");
    EXPECT_EQ(refs[2].name, "last");
    EXPECT_EQ(refs[2].target, "obj");
}

TEST(TreeEntries, NamesKeepTabsAndBlanks) {
    const std::vector<TreeEntry> entries =
        parse_tree_entries("100644 blob aaa\ta b\tc\0" "160000 commit ccc\tvendor\0" "040000 tree\tbad\0"s);
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].name, "a b\tc");
    EXPECT_EQ(entries[0].mode, "100644");
    EXPECT_EQ(entries[0].type, "blob");
    EXPECT_EQ(entries[0].oid, "aaa");
    EXPECT_EQ(entries[1].type, "commit");
}

TEST(ChangedStream, PathsGoUnderTheirCommit) {
    const std::string a(40, 'a');
    const std::string b(40, 'b');
    // A path named like the next commit's id stays a path: it follows a raw record.
    const std::string output = a + "\0:000000 100644 0 1 A\0a.txt\0:100644 100644 1 2 M\0"s + b + "\0"s + b +
                               "\0:100644 100644 1 2 R100\0old\0new\0"s;
    const ChangedPaths changed = parse_changed_stream(output);
    ASSERT_EQ(changed.size(), 2U);
    EXPECT_EQ(changed[0].first, a);
    EXPECT_EQ(changed[0].second, (std::vector<std::string>{"a.txt", b}));
    EXPECT_EQ(changed[1].first, b);
    EXPECT_EQ(changed[1].second, (std::vector<std::string>{"new"}));
    EXPECT_TRUE(parse_changed_stream("").empty());
}

TEST(BatchHeader, SizesAndMissingObjects) {
    EXPECT_EQ(parse_batch_size("abc blob 12\n"), 12U);
    EXPECT_EQ(parse_batch_size("abc blob +0\n"), 0U);
    EXPECT_EQ(parse_batch_size("abc missing\n"), std::nullopt);
    EXPECT_TRUE(batch_says_missing("abc missing\n"));
    EXPECT_EQ(parse_batch_size("\n"), std::nullopt);
    EXPECT_EQ(parse_batch_size("abc blob 18446744073709551616\n"), std::nullopt);
    EXPECT_EQ(parse_batch_size("abc blob 1x\n"), std::nullopt);
}

// Each message runs to its NUL, whatever it holds; trailing white space goes.
TEST(MessageStream, EachMessageRunsToItsNul) {
    const std::string output = "commit " + kA + "\nFix\x1e\n\ncommit " + kB + "\nnot a header\t \n\0\x1e\n"s +
                               "commit "s + kB + "\n\n\0\x1e\n"s;
    const CommitStream messages = parse_commit_stream(output, kMessageField);
    ASSERT_EQ(messages.size(), 2U);
    EXPECT_EQ(messages[0].first, kA);
    ASSERT_TRUE(messages[0].second && messages[1].second);
    EXPECT_EQ(messages[0].second->message, "Fix\x1e\n\ncommit " + kB + "\nnot a header");
    EXPECT_EQ(messages[0].second->read, kMessageField);
    EXPECT_EQ(messages[1].first, kB);
    EXPECT_EQ(messages[1].second->message, "");
}

TEST(ObjectIds, OnlyFullLowerCaseHexIds) {
    EXPECT_TRUE(is_object_id(std::string(40, 'a')));
    EXPECT_TRUE(is_object_id(std::string(64, '0')));
    EXPECT_FALSE(is_object_id(std::string(40, 'A')));
    EXPECT_FALSE(is_object_id(std::string(39, 'a')));
    EXPECT_FALSE(is_object_id("--output=x"));
}

}  // namespace
}  // namespace tolvo::git
