// The block emitter shared by the Hangul word-processor readers, and the
// HWP 5 record layer and refusals.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

#include "support/compound_file.h"
#include "text/readers/hwpx/hwp5.h"

namespace tolvo::hwp {
namespace {

using test::compound;
using test::le32;
using test::put32;

// Drafts as short words, enough to compare sequences.
std::string describe(const std::vector<DraftBlock>& drafts) {
    std::string out;
    for (const DraftBlock& d : drafts) {
        if (!out.empty()) out += ' ';
        if (auto* h = std::get_if<draft::Heading>(&d)) out += "H" + std::to_string(h->level) + ":" + h->text;
        else if (auto* p = std::get_if<draft::Paragraph>(&d)) out += "P:" + p->text;
        else if (auto* t = std::get_if<draft::Text>(&d)) out += "T:" + t->text;
        else if (std::holds_alternative<draft::Close>(d)) out += "C";
        else if (auto* o = std::get_if<draft::Open>(&d)) {
            if (auto* list = std::get_if<container::OrderedList>(&o->container)) out += "O" + std::to_string(list->start);
            else if (std::holds_alternative<container::UnorderedList>(o->container)) out += "U";
            else out += "I";
        } else if (auto* r = std::get_if<draft::Callout>(&d)) {
            out += "R" + std::to_string(r->note_kind) + ":" + r->id + (r->at ? "@" + std::to_string(*r->at) : "");
        } else if (auto* l = std::get_if<draft::Ref>(&d)) out += "L" + std::to_string(l->internal) + ":" + l->target;
        else if (auto* a = std::get_if<draft::Anchor>(&d)) out += "A:" + a->id;
        else if (auto* table = std::get_if<draft::Table>(&d)) {
            out += "Tab" + std::string(table->header ? "+h" : "") + std::to_string(table->rows.size());
        }
    }
    return out;
}

HwpBlock block(std::string text, std::uint8_t kind, std::uint8_t level = 0, std::uint32_t list = 1) {
    return HwpBlock{std::move(text), {}, ParaStyle{list, level, kind}};
}

struct EmitCase {
    std::vector<HwpBlock> blocks;
    std::string expected;
};

TEST(BlockEmitter, HeadingsListsAndTables) {
    HwpBlock table;
    table.pieces.emplace_back(piece::Table{std::nullopt, std::vector<std::string>{"h"}, {{DraftCell::plain("a")}},
                                           {piece::NoteRef{"n1", 0, false}}});
    table.pieces.emplace_back(piece::Bookmark{"dropped"});
    HwpBlock empty_heading = block("  ", 1);
    empty_heading.pieces.emplace_back(piece::Link{"#x", "", true});
    const std::vector<EmitCase> cases = {
        {{block("a", 3), block("b", 3), block("c", 3), block("after", 0)}, "U I T:a C I T:b C I T:c C C P:after"},
        {{block("plain", 0), block("deep", 2, 1)}, "P:plain O5 I O5 I T:deep C C C C"},
        {{block("one", 2, 0, 1), block("two", 2, 0, 2)}, "O5 I T:one C C O1 I T:two C C"},
        {{block("x", 2, 0, 1), block("y", 3, 0, 1)}, "O5 I T:x C C U I T:y C C"},
        {{block(" Top ", 1), block("Max", 1, 255)}, "H1:Top H255:Max"},
        {{block("item", 3), empty_heading}, "U I T:item C C L1:#x"},
        {{block("", 3)}, "U I C C"},
        {{block("in list", 3), table}, "U I T:in list C C Tab+h1 R0:n1"},
        {{block("p", 255), block("q", 7)}, "P:p P:q"},
    };
    HeaderMaps header;
    header.numbering_starts[1] = 5;
    for (const EmitCase& c : cases) {
        BlockEmitter emitter;
        emitter.header = &header;
        for (HwpBlock b : c.blocks) emit_block(emitter, std::move(b));
        while (!emitter.list_stack.empty()) close_list_level(emitter);
        EXPECT_EQ(describe(emitter.blocks), c.expected);
    }
}

TEST(BlockEmitter, ListDepthsPastTheByteRange) {
    // level 255 is a depth of 256: every enclosing list is opened
    BlockEmitter emitter;
    emit_block(emitter, block("deepest", 3, 255));
    EXPECT_EQ(emitter.list_stack.size(), 256U);
    close_list_level(emitter);
    EXPECT_EQ(emitter.list_stack.size(), 255U);
}

TEST(MetaFromPairs, KeysAndKeywords) {
    const DocumentMeta meta = meta_from_pairs({{"subject", "S"}, {"description", "D"}, {"title", "T1"},
                                               {"title", "T2"}, {"keyword", "a; b,a b,"}, {"creator", ""},
                                               {"CreatedDate", "2020"}});
    EXPECT_EQ(meta.description, "S");
    EXPECT_EQ(meta.title, "T2");
    EXPECT_EQ(meta.keywords, (std::vector<std::string>{"a", "b", "a b"}));
    EXPECT_FALSE(meta.author);
    ASSERT_TRUE(meta.published);
    ASSERT_EQ(meta.entries.size(), 5U);
    EXPECT_EQ(meta.entries[2].second, (std::vector<std::string>{"T1", "T2"}));
}

std::string raw_deflate(std::string_view data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound(data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(Hwp5Inflate, BoundPartialOutputAndRawFallback) {
    const std::string text(100000, 'q');
    const std::string packed = raw_deflate(text);
    EXPECT_EQ(inflate_hwp5_stream(packed, true).value_or(""), text);
    EXPECT_EQ(inflate_hwp5_stream(packed, false).value_or(""), packed);
    EXPECT_EQ(inflate_hwp5_stream(packed, true, 1000).error().display(),
              "not an HWP 5 document: a stream inflates past 1000 bytes");
    EXPECT_EQ(inflate_hwp5_stream("\xFF\xFFraw", true).value_or(""), "\xFF\xFFraw");
    // a stored block of "hello", then a block of the reserved type 3
    const std::string partial = std::string("\x00\x05\x00\xFA\xFF", 5) + "hello" + "\x07";
    EXPECT_EQ(inflate_hwp5_stream(partial, true).value_or(""), "hello");
    EXPECT_EQ(inflate_hwp5_stream(packed.substr(0, packed.size() / 2), true).value_or("").substr(0, 10), "qqqqqqqqqq");
}

TEST(Hwp5Records, HeadersSizesAndCuts) {
    const std::string two = le32(66 | (1U << 10) | (2U << 20)) + "ab" + le32(67 | (0xFFFU << 20)) + le32(3) + "xyz";
    const std::vector<Hwp5Record> records = read_hwp5_records(two);
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0].level, 1);
    EXPECT_EQ(records[1].tag, 67);
    EXPECT_EQ(records[1].data, "xyz");
    EXPECT_EQ(read_hwp5_records(le32(67 | (0xFFFU << 20)) + "ab").size(), 0U);
    EXPECT_EQ(read_hwp5_records(le32(67 | (9U << 20)) + "ab").at(0).data, "ab");
    EXPECT_EQ(read_hwp5_records(le32(0) + le32(67)).size(), 1U);
}

TEST(Hwp5Sniff, RefusalsKeptFromOpen) {
    const std::string header = std::string("HWP Document File") + std::string(23, '\0');
    std::string locked = header;
    locked[36] = 2;
    EXPECT_TRUE(sniff_hwp5(compound({{"FileHeader", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, locked}}, 1)));
    const struct {
        std::string file;
        std::string error;
    } cases[] = {
        {"plain bytes", "not an HWP 5 document: not a compound file: no compound-file signature"},
        {compound({{"Other", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, "x"}}, 1), "not an HWP 5 document: no FileHeader stream"},
        {compound({{"FileHeader", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, "HWP Document Fil"}}, 1),
         "not an HWP 5 document: FileHeader carries no HWP signature"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(sniff_hwp5(c.file));
        EXPECT_EQ(read_hwp5_text(c.file).error().display(), c.error);
    }
    auto model = read_hwp5_text(compound({{"FileHeader", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, header.substr(0, 20)}}, 1));
    EXPECT_TRUE(model);
}

TEST(Hwp5Text, FieldRangesAndStrings) {
    std::string units;
    auto unit = [&](std::uint16_t u) { units += static_cast<char>(u & 0xFF), units += static_cast<char>(u >> 8); };
    auto control = [&](std::uint16_t u) { unit(u); for (int i = 0; i < 7; ++i) unit(0); };
    unit('a');
    control(3);
    unit('b');
    control(4);
    control(4);  // no field open: nothing
    unit('c');
    control(kNoteControl);
    control(kNoteControl);
    unit('d');
    std::string text;
    std::vector<FieldRange> ranges;
    std::vector<std::size_t> note_marks;
    decode_para_text(units, text, ranges, note_marks);
    EXPECT_EQ(text, "abcd");
    EXPECT_EQ(note_marks, (std::vector<std::size_t>{3, 3}));
    ASSERT_EQ(ranges.size(), 1U);
    EXPECT_EQ(ranges[0].start, 1U);
    EXPECT_EQ(ranges[0].end, 2U);
    EXPECT_EQ(read_hwp5_string(std::string("\x02\0h\0i\0", 6), 0), "hi");
    EXPECT_FALSE(read_hwp5_string(std::string("\x03\0h\0i\0", 6), 0));
    EXPECT_FALSE(read_hwp5_string("\x01", 0));
}

}  // namespace
}  // namespace tolvo::hwp
