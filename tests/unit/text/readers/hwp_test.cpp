// The compound-file reader, the block emitter shared by the Hangul
// word-processor readers, and the HWP 5 record layer and refusals.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

#include "text/readers/cfb/compound_file.h"
#include "text/readers/hwpx/hwp5.h"

namespace tolvo::hwp {
namespace {

void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    put32(s, 0, v);
    return s;
}

struct TestEntry {
    std::string name;
    std::uint8_t type = 2;  // 1 storage, 2 stream
    std::uint32_t left = 0xFFFFFFFF, right = 0xFFFFFFFF, child = 0xFFFFFFFF;
    std::string data;
};

// A version 3 file whose streams all live in regular sectors (the cutoff
// is 0): sector 0 is the FAT, then the directory, then each stream.
// Entry 0 is the root; `root_child` names its tree.
std::string compound(const std::vector<TestEntry>& entries, std::uint32_t root_child) {
    std::vector<std::string> sectors;
    std::vector<std::uint32_t> fat{0xFFFFFFFD};
    auto chain = [&](const std::string& data) -> std::uint32_t {
        if (data.empty()) return 0xFFFFFFFE;
        const std::uint32_t first = static_cast<std::uint32_t>(sectors.size()) + 1;
        for (std::size_t at = 0; at < data.size(); at += 512) {
            std::string sector = data.substr(at, 512);
            sector.resize(512, '\0');
            sectors.push_back(sector);
            fat.push_back(at + 512 < data.size() ? static_cast<std::uint32_t>(sectors.size()) + 1 : 0xFFFFFFFE);
        }
        return first;
    };
    std::string directory((entries.size() + 1) * 128, '\0');
    const std::size_t directory_sectors = (directory.size() + 511) / 512;
    directory.resize(directory_sectors * 512, '\0');
    for (std::size_t i = 0; i < directory_sectors; ++i) sectors.push_back("");
    for (std::size_t i = 0; i < directory_sectors; ++i) fat.push_back(i + 1 < directory_sectors ? i + 2 : 0xFFFFFFFE);
    auto write_entry = [&](std::size_t index, const std::string& name, std::uint8_t type, std::uint32_t left,
                           std::uint32_t right, std::uint32_t child, std::uint32_t start, std::uint32_t size) {
        std::string& d = directory;
        const std::size_t at = index * 128;
        for (std::size_t k = 0; k < name.size(); ++k) d[at + 2 * k] = name[k];
        d[at + 64] = static_cast<char>(2 * name.size() + 2);
        d[at + 66] = static_cast<char>(type);
        put32(d, at + 68, left);
        put32(d, at + 72, right);
        put32(d, at + 76, child);
        put32(d, at + 116, start);
        put32(d, at + 120, size);
    };
    write_entry(0, "Root Entry", 5, 0xFFFFFFFF, 0xFFFFFFFF, root_child, 0xFFFFFFFE, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TestEntry& e = entries[i];
        write_entry(i + 1, e.name, e.type, e.left, e.right, e.child, chain(e.data),
                    static_cast<std::uint32_t>(e.data.size()));
    }
    for (std::size_t i = 0; i < directory_sectors; ++i) sectors[i] = directory.substr(512 * i, 512);
    std::string fat_sector(512, '\xFF');
    for (std::size_t i = 0; i < fat.size(); ++i) put32(fat_sector, 4 * i, fat[i]);
    std::string header(512, '\0');
    std::memcpy(header.data(), cfb::kCfbSignature.data(), 8);
    const std::string fields = std::string("\x3E\0\x03\0\xFE\xFF\x09\0\x06\0", 10);
    std::memcpy(header.data() + 24, fields.data(), fields.size());
    put32(header, 44, 1);
    put32(header, 48, 1);
    put32(header, 56, 0);
    put32(header, 60, 0xFFFFFFFE);
    put32(header, 68, 0xFFFFFFFE);
    for (std::size_t i = 0; i < 109; ++i) put32(header, 76 + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
    std::string out = header + fat_sector;
    for (const std::string& s : sectors) out += s;
    return out;
}

TEST(CompoundFile, WalksDepthFirstAndReadsByPath) {
    // root: [B, Store]; Store: [a, c]; entries are 1-based in the directory
    std::string big(1500, 'x');
    const std::string file = compound({{"B", 2, 0xFFFFFFFF, 2, 0xFFFFFFFF, "bee"},
                                       {"Store", 1, 0xFFFFFFFF, 0xFFFFFFFF, 4, ""},
                                       {"a", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, big},
                                       {"c", 2, 3, 0xFFFFFFFF, 0xFFFFFFFF, "sea"}},
                                      1);
    auto opened = cfb::CompoundFile::open(file);
    ASSERT_TRUE(opened) << opened.error().message;
    std::vector<std::string> paths;
    for (const cfb::CfbEntry& e : opened->entries()) paths.push_back(e.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/B", "/Store", "/Store/a", "/Store/c"}));
    EXPECT_EQ(opened->read("/store/A").value_or(""), big);
    EXPECT_EQ(opened->read("/Store/c").value_or(""), "sea");
    EXPECT_FALSE(opened->read("/Store"));
    EXPECT_FALSE(opened->read("/c"));
}

TEST(CompoundFile, DamageIsAnErrorOrSkipped) {
    const std::string good = compound({{"S", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, std::string(1100, 'y')}}, 1);
    // the stream's chain: sectors 2, 3, 4 after the FAT (0) and the directory (1)
    std::string looped = good;
    put32(looped, 512 + 4 * 3, 2);
    auto file = cfb::CompoundFile::open(looped);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->read("/S").error().message, "a sector chain loops");
    std::string past = good;
    put32(past, 512 + 4 * 3, 7777);
    EXPECT_EQ(cfb::CompoundFile::open(past)->read("/S").error().message,
              "a chain reaches sector 7777, past the end of the file");
    // an entry that is its own sibling is met once
    const std::string self = compound({{"S", 2, 1, 1, 0xFFFFFFFF, "z"}}, 1);
    EXPECT_EQ(cfb::CompoundFile::open(self)->entries().size(), 1U);

    EXPECT_EQ(cfb::CompoundFile::open(good.substr(0, 300)).error().message, "the header is cut short");
    EXPECT_EQ(cfb::CompoundFile::open("not a compound file").error().message, "no compound-file signature");
    std::string order = good;
    order[28] = 'x';
    EXPECT_FALSE(cfb::CompoundFile::open(order));
    std::string version = good;
    version[26] = 4;  // sectors of 512 bytes belong to version 3
    EXPECT_FALSE(cfb::CompoundFile::open(version));
    std::string rootless = good;
    rootless[1024 + 66] = 1;
    EXPECT_EQ(cfb::CompoundFile::open(rootless).error().message, "the directory has no root entry");
}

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
    table.pieces.emplace_back(piece::Table{std::vector<std::string>{"h"}, {{DraftCell::plain("a")}},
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
    std::string text;
    std::vector<FieldRange> ranges;
    decode_para_text(units, text, ranges);
    EXPECT_EQ(text, "abc");
    ASSERT_EQ(ranges.size(), 1U);
    EXPECT_EQ(ranges[0].start, 1U);
    EXPECT_EQ(ranges[0].end, 2U);
    EXPECT_EQ(read_hwp5_string(std::string("\x02\0h\0i\0", 6), 0), "hi");
    EXPECT_FALSE(read_hwp5_string(std::string("\x03\0h\0i\0", 6), 0));
    EXPECT_FALSE(read_hwp5_string("\x01", 0));
}

}  // namespace
}  // namespace tolvo::hwp
