#include <gtest/gtest.h>

#include <lzma.h>

#include <string>

#include "files/archive/archive.h"
#include "files/archive/mime.h"
#include "files/archive/readers.h"

namespace tolvo {
namespace {

TEST(NormalizeMemberPath, StaysInsideTheTree) {
    const std::pair<const char*, const char*> cases[] = {
        {"./a//b/../c/", "a/c"}, {"../x", "x"}, {"/", ""}, {"../../..", ""}, {"a\\b", "a\\b"}, {"a/./b", "a/b"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(normalize_member_path(in), out) << in;
}

TEST(ArchiveTree, ParentsComeFirstAndDuplicatesStay) {
    ArchiveTree tree;
    tree.add_file("a/b/c.txt", 0, 3, std::nullopt);
    EXPECT_EQ(tree.ensure_dir("a/"), 1U);
    tree.add_file("a/b/c.txt", 1, 4, std::nullopt);
    const std::vector<ArchiveNode> nodes = std::move(tree).take();
    ASSERT_EQ(nodes.size(), 5U);
    EXPECT_EQ(nodes[1].name, "a");
    EXPECT_EQ(nodes[2].name, "b");
    EXPECT_EQ(nodes[2].children, (std::vector<NodeId>{3, 4}));
    EXPECT_EQ(nodes[3].member, 0U);
    EXPECT_EQ(nodes[4].member, 1U);
}

TEST(ChmCodePage, ByPrimaryLanguage) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0x0419, "windows-1251"}, {0x0404, "big5"},         {0x0804, "gbk"},     {0x1004, "gbk"},
        {0x0409, "windows-1252"}, {0x0425, "windows-1257"}, {0x0411, "shift_jis"}, {0, "windows-1252"},
        {0x0401, "windows-1256"}, {0x3FF, "windows-1252"}};
    for (const auto& [lcid, label] : cases) EXPECT_EQ(chm_code_page_label(lcid), label) << lcid;
}

std::string xz(std::string_view data) {
    std::string out(data.size() + 1024, '\0');
    std::size_t pos = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(0, LZMA_CHECK_CRC32, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                                      data.size(), reinterpret_cast<std::uint8_t*>(out.data()), &pos, out.size()),
              LZMA_OK);
    out.resize(pos);
    return out;
}

TEST(XzIndex, SumsEveryStreamAndRefusesCutFiles) {
    const std::string one = xz(std::string(1000, 'a'));
    const std::string two = one + std::string(8, '\0') + xz(std::string(234, 'b'));
    EXPECT_EQ(xz_uncompressed_size(one), (std::pair<bool, std::uint64_t>{true, 1000}));
    EXPECT_EQ(xz_uncompressed_size(two), (std::pair<bool, std::uint64_t>{true, 1234}));
    EXPECT_FALSE(xz_uncompressed_size(one.substr(0, one.size() - 12)).first);
    EXPECT_FALSE(xz_uncompressed_size("short").first);
}

struct NameCase {
    const char* location;
    const char* content_id;
    const char* media_type;
    std::size_t position;
    const char* name;
};

TEST(MhtmlPartName, FromLocationIdOrPosition) {
    const NameCase cases[] = {
        {"https://example.com/", nullptr, "text/html", 0, "example.com/index.html"},
        {"https://example.com", nullptr, "text/html", 0, "example.com"},
        {"https://h/css/site.css?v=1", nullptr, "text/css", 0, "h/css/site.css"},
        {"cid:frame-1", nullptr, "text/html", 0, "frame-1.html"},
        {nullptr, "<img@x>", "image/png", 1, "img@x.png"},
        {nullptr, nullptr, "image/png", 2, "part-3.png"},
        {nullptr, nullptr, "application/octet-stream", 0, "part-1"},
    };
    for (const NameCase& c : cases) {
        MimePart part;
        if (c.location != nullptr) part.location = c.location;
        if (c.content_id != nullptr) part.content_id = c.content_id;
        part.media_type = c.media_type;
        EXPECT_EQ(mhtml_part_name(part, c.position), c.name);
    }
}

TEST(QuotedPrintable, Escapes) {
    const std::pair<const char*, const char*> cases[] = {{"a=3Db=3dc", "a=b=c"}, {"soft=\nbreak=\r\nx", "softbreakx"},
                                                         {"=G1", "=G1"},         {"end=", "end="},
                                                         {"blank \t\nx", "blank\nx"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(quoted_printable_decode(in), out) << in;
}

TEST(MimeHeaderParam, CaseAndQuotes) {
    EXPECT_EQ(mime_header_param("multipart/related; BOUNDARY=\"xy\"", "boundary"), "xy");
    EXPECT_EQ(mime_header_param("text/html; charset=\"utf-8\"", "charset"), "utf-8");
    EXPECT_EQ(mime_header_param("text/html", "charset"), std::nullopt);
}

std::vector<MimePart> parse(std::string_view text) {
    std::vector<MimePart> parts;
    parse_mime_entity(text, parts);
    return parts;
}

TEST(MimeEntity, SplitsOnlyAtWholeDelimiterLines) {
    // The inner boundary begins with the outer one; only lines that are the
    // delimiter and blanks split the outer body.
    const std::string text =
        "Content-Type: multipart/related; boundary=b\r\n\r\n"
        "preamble\r\n--b\r\nContent-Type: multipart/alternative; boundary=bb\r\n\r\n"
        "--bb\r\nContent-Type: text/plain\r\n\r\none\r\n--bb\r\nContent-Type: text/plain\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\ndHdv\r\n--bb--\r\n"
        "--b  \r\nContent-Location: https://h/x\r\n\tfolded\r\n\r\nthree\r\n--b--\r\nepilogue";
    const std::vector<MimePart> parts = parse(text);
    ASSERT_EQ(parts.size(), 3U);
    EXPECT_EQ(parts[0].body, "one");
    EXPECT_EQ(parts[1].body, "two");
    EXPECT_EQ(parts[2].body, "three");
    EXPECT_EQ(parts[2].location, "https://h/x folded");
}

TEST(MimeEntity, MultipartWithoutBoundaryIsALeaf) {
    const std::vector<MimePart> parts = parse("Content-Type: multipart/related\n\nbody");
    ASSERT_EQ(parts.size(), 1U);
    EXPECT_EQ(parts[0].media_type, "multipart/related");
    EXPECT_EQ(parts[0].body, "body");
}

TEST(MimeEntity, NestingPastTheDepthIsOneLeaf) {
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\n\n--b" + std::to_string(i) + "\n";
    text += "Content-Type: text/plain\n\ninner\n";
    const std::vector<MimePart> parts = parse(text);
    ASSERT_EQ(parts.size(), 1U);
    EXPECT_TRUE(parts[0].body.starts_with("--b8\nContent-Type: multipart/mixed; boundary=b9"));
}

}  // namespace
}  // namespace tolvo
