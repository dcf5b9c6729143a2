#include "core/encoding/encoding.h"
#include "core/encoding/decoders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace tolvo {
namespace {

using namespace std::string_literals;

// "61 FF 62" -> the three bytes.
std::string hex(std::string_view text) {
  std::string out;
  std::istringstream in{std::string(text)};
  std::string byte;
  while (in >> byte) out.push_back(static_cast<char>(std::stoul(byte, nullptr, 16)));
  return out;
}

// "0061 FFFD" -> UTF-8 of U+0061 U+FFFD.
std::string cps(std::string_view text) {
  std::string out;
  std::istringstream in{std::string(text)};
  std::string cp;
  while (in >> cp) append_utf8(out, static_cast<std::uint32_t>(std::stoul(cp, nullptr, 16)));
  return out;
}

std::string read_fixture(const char* name) {
  std::ifstream in(std::string(TOLVO_FIXTURES) + "/encoding/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> xml_sniffer(std::optional<std::string_view>, std::string_view bytes) {
  return sniff_xml_declaration(bytes);
}

std::optional<std::string> html_sniffer(std::optional<std::string_view>, std::string_view bytes) {
  return sniff_html_charset(bytes);
}

// ---------------------------------------------------------------- labels

struct LabelCase {
  const char* label;
  const char* encoding;  // nullptr: refused
};

class LabelTest : public testing::TestWithParam<LabelCase> {};

TEST_P(LabelTest, LooksUpTheEncoding) {
  const LabelCase& c = GetParam();
  const Encoding* e = encoding_for_label(c.label);
  if (c.encoding == nullptr) {
    EXPECT_EQ(e, nullptr) << e->name;
  } else {
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, c.encoding);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Labels, LabelTest,
    testing::Values(
        LabelCase{"utf-8", "UTF-8"}, LabelCase{"UTF8", "UTF-8"},
        LabelCase{"unicode-1-1-utf-8", "UTF-8"}, LabelCase{"x-unicode20utf8", "UTF-8"},
        LabelCase{"  Windows-1251\t\n", "windows-1251"},
        // Unicode white space beyond ASCII: no-break space, ideographic space,
        // vertical tab, next line.
        LabelCase{"\u00A0latin1\u3000", "windows-1252"}, LabelCase{"\vutf-8\xC2\x85", "UTF-8"},
        LabelCase{"\u2003utf-8\u2029", "UTF-8"},
        // Trimming stops at anything else, a stray byte included.
        LabelCase{"utf-8\u00E9", nullptr}, LabelCase{"utf-8 \x85", nullptr},
        LabelCase{"\xA0utf-8", nullptr}, LabelCase{"utf-8\u200B", nullptr},
        LabelCase{"latin1", "windows-1252"}, LabelCase{"ASCII", "windows-1252"},
        LabelCase{"iso-8859-1", "windows-1252"}, LabelCase{"us-ascii", "windows-1252"},
        LabelCase{"iso-8859-9", "windows-1254"}, LabelCase{"tis-620", "windows-874"},
        LabelCase{"iso-8859-8-i", "ISO-8859-8-I"}, LabelCase{"visual", "ISO-8859-8"},
        LabelCase{"iso_8859-15", "ISO-8859-15"}, LabelCase{"iso-8859-16", "ISO-8859-16"},
        LabelCase{"koi8_r", "KOI8-R"}, LabelCase{"koi8-ru", "KOI8-U"},
        LabelCase{"866", "IBM866"}, LabelCase{"x-mac-roman", "macintosh"},
        LabelCase{"x-mac-ukrainian", "x-mac-cyrillic"}, LabelCase{"gb2312", "GBK"},
        LabelCase{"GB18030", "gb18030"}, LabelCase{"big5-hkscs", "Big5"},
        LabelCase{"x-euc-jp", "EUC-JP"}, LabelCase{"csiso2022jp", "ISO-2022-JP"},
        LabelCase{"SJIS", "Shift_JIS"}, LabelCase{"windows-31j", "Shift_JIS"},
        LabelCase{"ks_c_5601-1987", "EUC-KR"}, LabelCase{"utf-16", "UTF-16LE"},
        LabelCase{"unicodefffe", "UTF-16BE"}, LabelCase{"utf-16be", "UTF-16BE"},
        LabelCase{"x-user-defined", "x-user-defined"},
        // The replacement encoding is never an answer.
        LabelCase{"replacement", nullptr}, LabelCase{"iso-2022-kr", nullptr},
        LabelCase{"hz-gb-2312", nullptr}, LabelCase{"ISO-2022-CN-EXT", nullptr},
        LabelCase{"", nullptr}, LabelCase{"   ", nullptr}, LabelCase{"bogus", nullptr},
        LabelCase{"utf 8", nullptr}, LabelCase{"utf-8x", nullptr},
        LabelCase{"iso-8859-11x", nullptr},
        // Only ASCII letters fold: a fullwidth "U" and the Kelvin sign stay apart.
        LabelCase{"\uFF35tf-8", nullptr}, LabelCase{"\u212Aoi8-r", nullptr}));

TEST(EncodingLabel, SetLabelKeepsTheTextAsWritten) {
  DecodeOptions options;
  options.sniffer = xml_sniffer;
  auto set = set_encoding_label(options, std::string_view(" UTF-8 "));
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->label, " UTF-8 ");
  EXPECT_EQ(set->sniffer, &xml_sniffer);

  auto unchanged = set_encoding_label(options, std::nullopt);
  ASSERT_TRUE(unchanged.has_value());
  EXPECT_FALSE(unchanged->label.has_value());
  EXPECT_EQ(unchanged->sniffer, &xml_sniffer);
}

TEST(EncodingLabel, SetLabelRefusesUnknownAndReplacement) {
  for (const char* label : {"bogus", "replacement", "", "csiso2022kr"}) {
    auto set = set_encoding_label(DecodeOptions{}, std::string_view(label));
    ASSERT_FALSE(set.has_value()) << label;
    EXPECT_EQ(set.error().kind, SourceDecodeError::Kind::UnknownLabel);
    EXPECT_EQ(set.error().label, label);
  }
}

TEST(EncodingLabel, ErrorDisplays) {
  const std::string tail =
      " (labels are the Encoding Standard's: utf-8, windows-1251, koi8-r, iso-8859-2, "
      "\u2026)";
  SourceDecodeError plain{SourceDecodeError::Kind::UnknownLabel, "bogus", 0};
  EXPECT_EQ(plain.message(), "unknown encoding label \"bogus\"" + tail);
  SourceDecodeError escaped{SourceDecodeError::Kind::UnknownLabel,
                            std::string("a\"b\\c\td\ne\x01") + std::string(1, '\0') + "\u0085\u00A0z",
                            0};
  EXPECT_EQ(escaped.message(),
            "unknown encoding label \"a\\\"b\\\\c\\td\\ne\\u{1}\\0\\u{85}\u00A0z\"" + tail);
  SourceDecodeError not_utf8{SourceDecodeError::Kind::NotUtf8, {}, 17};
  EXPECT_EQ(not_utf8.message(),
            "not valid UTF-8 at byte 17 (no byte-order mark, no declaration); say its encoding "
            "with ?encoding=LABEL");
}

// ---------------------------------------------------------------- decision order

enum class Sniff { None, Xml, Html, AlwaysKoi8R };

std::optional<std::string> koi8r_sniffer(std::optional<std::string_view>, std::string_view) {
  return "koi8-r";
}

struct ChoiceCase {
  const char* what;
  std::optional<const char*> label;
  Sniff sniff;
  std::string bytes;
  std::string text;  // when the decoding succeeds
  const char* encoding;
  std::uint64_t replaced;
  EncodingChoice chosen_by;
};

class ChoiceTest : public testing::TestWithParam<ChoiceCase> {};

DecodeOptions options_for(std::optional<const char*> label, Sniff sniff) {
  DecodeOptions options;
  if (sniff == Sniff::Xml) options.sniffer = xml_sniffer;
  if (sniff == Sniff::Html) options.sniffer = html_sniffer;
  if (sniff == Sniff::AlwaysKoi8R) options.sniffer = koi8r_sniffer;
  if (label) {
    auto set = set_encoding_label(options, std::string_view(*label));
    EXPECT_TRUE(set.has_value()) << *label;
    if (set) options = *set;
  }
  return options;
}

TEST_P(ChoiceTest, DecodesInTheFixedOrder) {
  const ChoiceCase& c = GetParam();
  auto decoded = decode_source_text(options_for(c.label, c.sniff), "doc", c.bytes);
  ASSERT_TRUE(decoded.has_value()) << c.what << ": " << decoded.error().message();
  EXPECT_EQ(decoded->text, c.text) << c.what;
  EXPECT_EQ(decoded->encoding, c.encoding) << c.what;
  EXPECT_EQ(decoded->replaced, c.replaced) << c.what;
  EXPECT_EQ(decoded->chosen_by, c.chosen_by) << c.what;
}

using EC = EncodingChoice;

INSTANTIATE_TEST_SUITE_P(
    Order, ChoiceTest,
    testing::Values(
        ChoiceCase{"empty", {}, Sniff::None, "", "", "UTF-8", 0, EC::Default},
        ChoiceCase{"empty, sniffer finds nothing", {}, Sniff::Xml, "", "", "UTF-8", 0, EC::Default},
        ChoiceCase{"plain UTF-8", {}, Sniff::None, "h\u00e9", "h\u00e9", "UTF-8", 0, EC::Default},
        ChoiceCase{"UTF-8 mark", {}, Sniff::None, hex("EF BB BF 61"), "a", "UTF-8", 0,
                   EC::ByteOrderMark},
        ChoiceCase{"UTF-8 mark, bad byte replaced", {}, Sniff::None, hex("EF BB BF 61 FF"),
                   cps("61 FFFD"), "UTF-8", 1, EC::ByteOrderMark},
        ChoiceCase{"two bytes FF FE", {}, Sniff::None, hex("FF FE"), "", "UTF-16LE", 0,
                   EC::ByteOrderMark},
        ChoiceCase{"UTF-16LE mark", {}, Sniff::None, hex("FF FE 41 00"), "A", "UTF-16LE", 0,
                   EC::ByteOrderMark},
        ChoiceCase{"UTF-16BE mark", {}, Sniff::None, hex("FE FF 00 41"), "A", "UTF-16BE", 0,
                   EC::ByteOrderMark},
        ChoiceCase{"FE FF alone", {}, Sniff::None, hex("FE FF"), "", "UTF-16BE", 0,
                   EC::ByteOrderMark},
        ChoiceCase{"mark beats declaration", {}, Sniff::AlwaysKoi8R, hex("FF FE C1 00"),
                   cps("C1"), "UTF-16LE", 0, EC::ByteOrderMark},
        ChoiceCase{"UTF-8 mark beats declaration", {}, Sniff::AlwaysKoi8R, hex("EF BB BF C3 81"),
                   cps("C1"), "UTF-8", 0, EC::ByteOrderMark},
        ChoiceCase{"declaration", {}, Sniff::AlwaysKoi8R, hex("C1"), cps("430"), "KOI8-R", 0,
                   EC::Declared},
        ChoiceCase{"one byte FF FE is no mark", {}, Sniff::AlwaysKoi8R, hex("FE"), cps("427"),
                   "KOI8-R", 0, EC::Declared},
        ChoiceCase{"label utf-8 removes its mark", "utf-8", Sniff::None, hex("EF BB BF 41"), "A",
                   "UTF-8", 0, EC::Label},
        ChoiceCase{"label windows-1252 keeps a UTF-8 mark", "windows-1252", Sniff::None,
                   hex("EF BB BF 41"), cps("EF BB BF 41"), "windows-1252", 0, EC::Label},
        ChoiceCase{"label beats a UTF-16 mark", "windows-1251", Sniff::None, hex("FF FE"),
                   cps("044F 044E"), "windows-1251", 0, EC::Label},
        ChoiceCase{"label UTF-16BE keeps an LE mark", "utf-16be", Sniff::None, hex("FF FE 00 41"),
                   cps("FFFE 0041"), "UTF-16BE", 0, EC::Label},
        ChoiceCase{"label beats declaration", "koi8-r", Sniff::Xml,
                   "<?xml version='1.0' encoding='utf-8'?>" + hex("C1"),
                   "<?xml version='1.0' encoding='utf-8'?>\u0430", "KOI8-R", 0, EC::Label},
        ChoiceCase{"label utf-8 replaces", "utf-8", Sniff::None, hex("61 FF 62"), cps("61 FFFD 62"),
                   "UTF-8", 1, EC::Label},
        ChoiceCase{"label utf-8, C3 28", "utf-8", Sniff::None, hex("C3 28"), cps("FFFD 28"), "UTF-8",
                   1, EC::Label},
        ChoiceCase{"padded label", " Windows-1251 ", Sniff::None, hex("C0"), cps("0410"),
                   "windows-1251", 0, EC::Label},
        ChoiceCase{"latin1 label", "latin1", Sniff::None, hex("81 E9"), cps("0081 00E9"),
                   "windows-1252", 0, EC::Label},
        ChoiceCase{"XML declaration", {}, Sniff::Xml,
                   "<?xml version='1.0' encoding='koi8-r'?>" + hex("F0 D2 C9 D7 C5 D4"),
                   "<?xml version='1.0' encoding='koi8-r'?>\u041f\u0440\u0438\u0432\u0435\u0442",
                   "KOI8-R", 0, EC::Declared},
        ChoiceCase{"declared latin1", {}, Sniff::Xml,
                   "<?xml version=\"1.0\" encoding = \" latin1 \"?>" + hex("E9"),
                   "<?xml version=\"1.0\" encoding = \" latin1 \"?>\u00e9", "windows-1252", 0,
                   EC::Declared},
        ChoiceCase{"declared ascii", {}, Sniff::Xml, "<?xml encoding='ascii' ?>" + hex("80"),
                   "<?xml encoding='ascii' ?>\u20ac", "windows-1252", 0, EC::Declared},
        ChoiceCase{"no declaration, strict UTF-8", {}, Sniff::Xml, "<?xml?>\u00e9", "<?xml?>\u00e9",
                   "UTF-8", 0, EC::Default},
        ChoiceCase{"HTML meta", {}, Sniff::Html, "<meta charset=koi8-r>" + hex("C1"),
                   "<meta charset=koi8-r>\u0430", "KOI8-R", 0, EC::Declared}));

struct FailureCase {
  const char* what;
  std::optional<const char*> label;
  Sniff sniff;
  std::string bytes;
  SourceDecodeError::Kind kind;
  const char* label_carried;
  std::uint64_t position;
};

class FailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, Fails) {
  const FailureCase& c = GetParam();
  auto decoded = decode_source_text(options_for(c.label, c.sniff), std::nullopt, c.bytes);
  ASSERT_FALSE(decoded.has_value()) << c.what;
  EXPECT_EQ(decoded.error().kind, c.kind) << c.what;
  EXPECT_EQ(decoded.error().label, c.label_carried) << c.what;
  EXPECT_EQ(decoded.error().position, c.position) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Order, FailureTest,
    testing::Values(
        FailureCase{"single FF", {}, Sniff::None, hex("FF"), SourceDecodeError::Kind::NotUtf8, "",
                    0},
        FailureCase{"61 FF 62", {}, Sniff::None, hex("61 FF 62"), SourceDecodeError::Kind::NotUtf8,
                    "", 1},
        FailureCase{"truncated at end", {}, Sniff::None, "ab" + hex("E2 82"),
                    SourceDecodeError::Kind::NotUtf8, "", 2},
        FailureCase{"surrogate", {}, Sniff::None, "x" + hex("ED A0 80"),
                    SourceDecodeError::Kind::NotUtf8, "", 1},
        FailureCase{"EF BB is no mark", {}, Sniff::None, hex("EF BB"),
                    SourceDecodeError::Kind::NotUtf8, "", 0},
        FailureCase{"declaration without encoding", {}, Sniff::Xml,
                    "<?xml version='1.0'?>" + hex("E9"), SourceDecodeError::Kind::NotUtf8, "", 21},
        FailureCase{"declared bogus", {}, Sniff::Xml, "<?xml version='1.0' encoding='bogus'?>",
                    SourceDecodeError::Kind::UnknownLabel, "bogus", 0},
        FailureCase{"declared replacement", {}, Sniff::Xml,
                    "<?xml version='1.0' encoding='iso-2022-kr'?>",
                    SourceDecodeError::Kind::UnknownLabel, "iso-2022-kr", 0}));

TEST(EncodingChoiceOrder, StoredUnknownLabelFailsBeforeDecoding) {
  DecodeOptions options;
  options.label = "  bogus ";
  auto decoded = decode_source_text(options, std::nullopt, hex("EF BB BF 41"));
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().kind, SourceDecodeError::Kind::UnknownLabel);
  EXPECT_EQ(decoded.error().label, "  bogus ");
}

std::optional<std::string> seen_name;
bool sniffer_called = false;

std::optional<std::string> recording_sniffer(std::optional<std::string_view> name,
                                             std::string_view) {
  sniffer_called = true;
  seen_name = name ? std::optional<std::string>(std::string(*name)) : std::nullopt;
  return std::nullopt;
}

TEST(EncodingChoiceOrder, SnifferGetsTheNameOnlyWhenNeeded) {
  DecodeOptions options;
  options.sniffer = recording_sniffer;
  sniffer_called = false;
  ASSERT_TRUE(decode_source_text(options, "a/b.xml", "x").has_value());
  EXPECT_TRUE(sniffer_called);
  EXPECT_EQ(seen_name, "a/b.xml");

  sniffer_called = false;
  ASSERT_TRUE(decode_source_text(options, std::nullopt, "x").has_value());
  EXPECT_TRUE(sniffer_called);
  EXPECT_EQ(seen_name, std::nullopt);

  sniffer_called = false;
  ASSERT_TRUE(decode_source_text(options, "a.xml", hex("EF BB BF 78")).has_value());
  EXPECT_FALSE(sniffer_called) << "a byte-order mark decides before the sniffer";
}

TEST(EncodingChoiceOrder, DecodeWithLabel) {
  EXPECT_EQ(decode_with_label(hex("C1 FF"), " KOI8-R"), cps("0430 042A"));
  EXPECT_EQ(decode_with_label(hex("EF BB BF 41"), "utf-8"), "A");
  EXPECT_EQ(decode_with_label("x", "bogus"), std::nullopt);
  EXPECT_EQ(decode_with_label("x", "replacement"), std::nullopt);
}

// ---------------------------------------------------------------- decoders

struct DecoderCase {
  const char* label;
  const char* bytes;  // hex
  const char* code_points;
  std::uint64_t replaced;
};

class DecoderTest : public testing::TestWithParam<DecoderCase> {};

TEST_P(DecoderTest, DecodesAndCountsReplacements) {
  const DecoderCase& c = GetParam();
  const Encoding* encoding = encoding_for_label(c.label);
  ASSERT_NE(encoding, nullptr) << c.label;
  const DecodedSource decoded = decode_with_encoding(hex(c.bytes), *encoding, EC::Declared);
  EXPECT_EQ(decoded.text, cps(c.code_points)) << c.label << " " << c.bytes;
  EXPECT_EQ(decoded.replaced, c.replaced) << c.label << " " << c.bytes;
  EXPECT_EQ(decoded.chosen_by, EC::Declared);
}

INSTANTIATE_TEST_SUITE_P(
    Utf8, DecoderTest,
    testing::Values(DecoderCase{"utf-8", "E2 82 AC F0 9F 98 80 7F", "20AC 1F600 7F", 0},
                    DecoderCase{"utf-8", "61 FF 62", "61 FFFD 62", 1},
                    // One replacement per maximal subpart of a bad sequence.
                    DecoderCase{"utf-8", "E0 80", "FFFD FFFD", 2},
                    DecoderCase{"utf-8", "E1 80", "FFFD", 1},
                    DecoderCase{"utf-8", "F0 90 80 41", "FFFD 41", 1},
                    DecoderCase{"utf-8", "ED A0 80", "FFFD FFFD FFFD", 3},
                    DecoderCase{"utf-8", "F4 90 80 80", "FFFD FFFD FFFD FFFD", 4},
                    DecoderCase{"utf-8", "C0 AF", "FFFD FFFD", 2},
                    DecoderCase{"utf-8", "F8 88 80 80 80", "FFFD FFFD FFFD FFFD FFFD", 5},
                    DecoderCase{"utf-8", "E2 82 E2 82 AC", "FFFD 20AC", 1}));

INSTANTIATE_TEST_SUITE_P(
    Utf16, DecoderTest,
    testing::Values(DecoderCase{"utf-16le", "41 00 3D D8 00 DE", "41 1F600", 0},
                    DecoderCase{"utf-16be", "00 41 D8 3D DE 00", "41 1F600", 0},
                    // A high surrogate not followed by a low one: the unit after
                    // it is read again.
                    DecoderCase{"utf-16le", "3D D8 41 00", "FFFD 41", 1},
                    DecoderCase{"utf-16be", "D8 3D 00 41", "FFFD 41", 1},
                    DecoderCase{"utf-16le", "3D D8 3D D8 00 DE", "FFFD 1F600", 1},
                    DecoderCase{"utf-16le", "00 DC", "FFFD", 1},
                    DecoderCase{"utf-16le", "41 00 42", "41 FFFD", 1},
                    DecoderCase{"utf-16le", "3D D8", "FFFD", 1},
                    // High surrogate and an odd byte at the end: one replacement.
                    DecoderCase{"utf-16le", "3D D8 41", "FFFD", 1}));

INSTANTIATE_TEST_SUITE_P(
    SingleByte, DecoderTest,
    testing::Values(DecoderCase{"windows-1252", "80 81 9F E9 41", "20AC 81 178 E9 41", 0},
                    DecoderCase{"iso-8859-3", "A5 A1", "FFFD 126", 1},
                    DecoderCase{"windows-874", "DB", "FFFD", 1},
                    DecoderCase{"windows-1253", "AA", "FFFD", 1},
                    DecoderCase{"koi8-r", "C1 E2", "430 411", 0},
                    DecoderCase{"windows-1251", "C0 FF", "410 44F", 0},
                    DecoderCase{"ibm866", "80", "410", 0},
                    DecoderCase{"macintosh", "80 A5", "C4 2022", 0},
                    DecoderCase{"iso-8859-8-i", "E0 FF", "5D0 FFFD", 1},
                    DecoderCase{"x-user-defined", "80 FF 41", "F780 F7FF 41", 0}));

INSTANTIATE_TEST_SUITE_P(
    Gb18030, DecoderTest,
    testing::Values(DecoderCase{"gb18030", "41 80 A1 A1", "41 20AC 3000", 0},
                    DecoderCase{"gb18030", "81 30 81 30", "80", 0},
                    DecoderCase{"gb18030", "E3 32 9A 35", "10FFFF", 0},
                    DecoderCase{"gb18030", "84 31 A4 39", "FFFF", 0},
                    DecoderCase{"gb18030", "81 35 F4 37", "E7C7", 0},
                    // The 2022 index: formerly private-use, now vertical forms.
                    DecoderCase{"gb18030", "A6 D9 FE 59", "FE10 9FB4", 0},
                    DecoderCase{"gbk", "80 B0 A1", "20AC 554A", 0},
                    DecoderCase{"gb18030", "FF", "FFFD", 1},
                    DecoderCase{"gb18030", "81", "FFFD", 1},
                    DecoderCase{"gb18030", "81 30 81", "FFFD", 1},
                    // The second byte and the bad third are read again.
                    DecoderCase{"gb18030", "81 30 41", "FFFD 30 41", 1},
                    // The second, third and bad fourth byte are read again.
                    DecoderCase{"gb18030", "81 30 81 41", "FFFD 30 4E04", 1},
                    DecoderCase{"gb18030", "81 7F", "FFFD 7F", 1},
                    DecoderCase{"gb18030", "84 31 A5 30", "FFFD", 1},
                    DecoderCase{"gb18030", "FE 39 FE 39", "FFFD", 1}));

INSTANTIATE_TEST_SUITE_P(
    Big5, DecoderTest,
    testing::Values(DecoderCase{"big5", "A4 40 87 40 FE FE", "4E00 43F0 79D4", 0},
                    DecoderCase{"big5", "88 62 88 64", "CA 304 CA 30C", 0},
                    DecoderCase{"big5", "8E 69", "7BB8", 0},
                    DecoderCase{"big5", "87 45", "27267", 0},
                    DecoderCase{"big5", "A4", "FFFD", 1},
                    DecoderCase{"big5", "A4 0A", "FFFD 0A", 1},
                    DecoderCase{"big5", "81 40", "FFFD 40", 1},
                    DecoderCase{"big5", "80 FF", "FFFD FFFD", 2}));

INSTANTIATE_TEST_SUITE_P(
    EucJp, DecoderTest,
    testing::Values(DecoderCase{"euc-jp", "A4 A2 8E B1 8F B0 A1", "3042 FF71 4E02", 0},
                    DecoderCase{"euc-jp", "8F A1 A1", "FFFD", 1},
                    DecoderCase{"euc-jp", "A4 41", "FFFD 41", 1},
                    DecoderCase{"euc-jp", "8E 41", "FFFD 41", 1},
                    DecoderCase{"euc-jp", "8F 41", "FFFD 41", 1},
                    DecoderCase{"euc-jp", "8F A1", "FFFD", 1},
                    DecoderCase{"euc-jp", "FF", "FFFD", 1}));

INSTANTIATE_TEST_SUITE_P(
    Iso2022Jp, DecoderTest,
    testing::Values(DecoderCase{"iso-2022-jp", "1B 24 42 30 21 1B 28 42 41", "4E9C 41", 0},
                    DecoderCase{"iso-2022-jp", "1B 28 49 31", "FF71", 0},
                    DecoderCase{"iso-2022-jp", "1B 28 4A 5C 7E", "A5 203E", 0},
                    DecoderCase{"iso-2022-jp", "0E", "FFFD", 1},
                    DecoderCase{"iso-2022-jp", "80", "FFFD", 1},
                    // Two escapes in a row with nothing between them.
                    DecoderCase{"iso-2022-jp", "1B 24 42 1B 28 42", "FFFD", 1},
                    DecoderCase{"iso-2022-jp", "1B", "FFFD", 1},
                    DecoderCase{"iso-2022-jp", "1B 41", "FFFD 41", 1},
                    DecoderCase{"iso-2022-jp", "1B 24 41", "FFFD 24 41", 1},
                    DecoderCase{"iso-2022-jp", "1B 24 42 30", "FFFD", 1},
                    DecoderCase{"iso-2022-jp", "1B 24 42 30 1B 28 42 41", "FFFD 41", 1},
                    DecoderCase{"iso-2022-jp", "1B 24 42 0A", "FFFD", 1}));

INSTANTIATE_TEST_SUITE_P(
    ShiftJis, DecoderTest,
    testing::Values(DecoderCase{"shift_jis", "82 A0 B1 80 5C 7E 87 40", "3042 FF71 80 5C 7E 2460", 0},
                    DecoderCase{"shift_jis", "F0 40", "E000", 0},
                    DecoderCase{"shift_jis", "82 20", "FFFD 20", 1},
                    DecoderCase{"shift_jis", "EF 40", "FFFD 40", 1},
                    DecoderCase{"shift_jis", "A0 FD", "FFFD FFFD", 2},
                    DecoderCase{"shift_jis", "82", "FFFD", 1}));

INSTANTIATE_TEST_SUITE_P(
    EucKr, DecoderTest,
    testing::Values(DecoderCase{"euc-kr", "B0 A1 81 41", "AC00 AC02", 0},
                    DecoderCase{"euc-kr", "80", "FFFD", 1},
                    DecoderCase{"euc-kr", "B0 20", "FFFD 20", 1},
                    DecoderCase{"euc-kr", "C9 A1", "FFFD", 1},
                    DecoderCase{"euc-kr", "B0", "FFFD", 1}));

// ---------------------------------------------------------------- sniffers

struct SniffCase {
  std::string bytes;
  std::optional<const char*> label;
};

class XmlSniffTest : public testing::TestWithParam<SniffCase> {};

TEST_P(XmlSniffTest, FindsTheDeclaredLabel) {
  const SniffCase& c = GetParam();
  const auto found = sniff_xml_declaration(c.bytes);
  if (c.label) {
    EXPECT_EQ(found, std::optional<std::string>(*c.label)) << c.bytes;
  } else {
    EXPECT_EQ(found, std::nullopt) << c.bytes;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Xml, XmlSniffTest,
    testing::Values(
        SniffCase{"<?xml version='1.0' encoding='koi8-r'?><a/>", "koi8-r"},
        SniffCase{"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "UTF-16"},
        SniffCase{"<?xml version='1.0' encoding = \t' latin1 '?>", "latin1"},
        SniffCase{"<?xml\nencoding='x'  ?>", "x"},
        // The value need not follow the version, nor "encoding" be a whole word.
        SniffCase{"<?xml myencoding='ebcdic' version='1.0'?>", "ebcdic"},
        SniffCase{"<?xml encoding='a' encoding='b'?>", "a"},
        SniffCase{"<?xml?>", {}}, SniffCase{"<?xml ?>", {}},
        SniffCase{"<?xmlversion='1.0' encoding='utf-8'?>", {}},
        SniffCase{" <?xml version='1.0' encoding='utf-8'?>", {}},
        SniffCase{"<?xml version='1.0'?>", {}},
        SniffCase{"<?xml version='1.0' encoding=utf-8?>", {}},
        SniffCase{"<?xml version='1.0' encoding='utf-8?>", {}},
        SniffCase{"<?xml version='1.0' encoding='utf-8'", {}},
        SniffCase{"<?xml version='1.0' encoding=''?>", {}},
        SniffCase{"<?xml version='1.0' encoding='  '?>", {}},
        SniffCase{"<?xml version='1.0' encoding='"s + "\xFF" + "'?>", {}},
        SniffCase{"<?xml version='1.0' encoding?>", {}},
        SniffCase{"<?xml version='1.0' encoding=?>", {}},
        // "encoding" must lie inside the declaration.
        SniffCase{"<?xml version='1.0'?><a encoding='x'/>", {}}));

class HtmlSniffTest : public testing::TestWithParam<SniffCase> {};

TEST_P(HtmlSniffTest, FindsTheDeclaredLabel) {
  const SniffCase& c = GetParam();
  const auto found = sniff_html_charset(c.bytes);
  if (c.label) {
    EXPECT_EQ(found, std::optional<std::string>(*c.label)) << c.bytes;
  } else {
    EXPECT_EQ(found, std::nullopt) << c.bytes;
  }
}

std::string padded_meta(std::size_t at, const char* charset = "\"UTF-8\"") {
  return std::string(at, ' ') + "<meta charset=" + charset + ">";
}

INSTANTIATE_TEST_SUITE_P(
    Html, HtmlSniffTest,
    testing::Values(
        SniffCase{"<html><head><meta charset=\"UTF-8\">", "utf-8"},
        SniffCase{"<META CHARSET='Shift_JIS'>", "shift_jis"},
        SniffCase{"<meta charset=koi8-r><meta charset=utf-8>", "koi8-r"},
        SniffCase{padded_meta(1000), "utf-8"},
        // Only the first 1024 bytes are read. A value cut there is no label:
        // "koi8-u" cut to "koi8" would name KOI8-R.
        SniffCase{padded_meta(1006), {}}, SniffCase{padded_meta(1006, "koi8-u"), {}},
        SniffCase{padded_meta(1002, "'koi8-u' "), "koi8-u"},
        SniffCase{padded_meta(1002, "'koi8-u'"), "koi8-u"},
        SniffCase{padded_meta(1020), {}}, SniffCase{padded_meta(1024), {}},
        SniffCase{"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Windows-1252\">",
                  "windows-1252"},
        SniffCase{"<meta content='text/html; charset=\"euc-jp\"' http-equiv='content-type'>",
                  "euc-jp"},
        SniffCase{"<meta http-equiv=\"refresh\" content=\"charset=x\">", {}},
        SniffCase{"<meta http-equiv=\"content-type\" content=\"text/html\">", {}},
        SniffCase{"<meta http-equiv=\"content-type\">", {}},
        // An empty charset leaves the tag to the http-equiv rule.
        SniffCase{"<meta charset=\"\" http-equiv=\"content-type\" content=\"text/html;charset=gbk\">",
                  "gbk"},
        // The first charset attribute decides, even when empty.
        SniffCase{"<meta charset=\"\" charset=\"big5\">", {}},
        SniffCase{"<meta name=x><meta charset=big5>", "big5"},
        SniffCase{"<metacharset=big5>", "big5"},
        SniffCase{"<meta/charset=big5>", "big5"},
        SniffCase{"<meta charset = \"gb18030\" >", "gb18030"},
        SniffCase{"<meta charset=\"utf-8", "utf-8"},
        // Names and values are read as UTF-8, bad bytes replaced, nothing dropped.
        SniffCase{"<meta charset=\"\xEF\xBB\xBFutf-8\">", "\xEF\xBB\xBFutf-8"},
        SniffCase{"<meta charset=\"\xFF" "x\">", "\xEF\xBF\xBDx"},
        SniffCase{"<p>no meta here</p>", {}}, SniffCase{"", {}},
        SniffCase{"<?xml version='1.0' encoding='ISO-8859-1'?><html>", "ISO-8859-1"},
        SniffCase{"<?xml version='1.0' encoding = \"Big5\"?>", "Big5"},
        // Without a closing quote the value runs to the declaration's end.
        SniffCase{"<?xml version='1.0' encoding='koi8-r ?><meta charset=utf-8>", "koi8-r"},
        SniffCase{"<?xmlversion='1.0' encoding='koi8-r'?><meta charset=utf-8>", "utf-8"},
        SniffCase{"<?xml version='1.0'?><meta charset=utf-8>", "utf-8"}));

// ---------------------------------------------------------------- sample files

struct FileCase {
  const char* file;
  std::optional<const char*> label;
  Sniff sniff;
  const char* text;
  const char* encoding;
  EncodingChoice chosen_by;
};

class FileTest : public testing::TestWithParam<FileCase> {};

TEST_P(FileTest, DecodesTheSample) {
  const FileCase& c = GetParam();
  auto decoded = decode_source_text(options_for(c.label, c.sniff), c.file, read_fixture(c.file));
  ASSERT_TRUE(decoded.has_value()) << c.file << ": " << decoded.error().message();
  EXPECT_EQ(decoded->text, c.text);
  EXPECT_EQ(decoded->encoding, c.encoding);
  EXPECT_EQ(decoded->replaced, 0u);
  EXPECT_EQ(decoded->chosen_by, c.chosen_by);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileTest,
    testing::Values(
        FileCase{"cafe-windows-1252.txt", "windows-1252", Sniff::None,
                 "Caf\u00e9 \u201ccr\u00e8me\u201d \u20ac 5 \xC2\x81\n", "windows-1252",
                 EC::Label},
        FileCase{"cafe-windows-1252.txt", "latin1", Sniff::Html,
                 "Caf\u00e9 \u201ccr\u00e8me\u201d \u20ac 5 \xC2\x81\n", "windows-1252",
                 EC::Label},
        FileCase{"nihongo-shift_jis.txt", "sjis", Sniff::None,
                 "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3001\uff76\uff80\uff76\uff85\n",
                 "Shift_JIS", EC::Label},
        FileCase{"grusse-utf-16le-bom.txt", {}, Sniff::None, "Gr\u00fc\u00dfe \U0001F600\n",
                 "UTF-16LE", EC::ByteOrderMark},
        FileCase{"page-shift_jis.html", {}, Sniff::Html,
                 "<!DOCTYPE html>\n<html><head><META HTTP-EQUIV=\"Content-Type\" "
                 "CONTENT=\"text/html; charset=Shift_JIS\">\n<title>\u30c6\u30b9\u30c8</title>"
                 "</head></html>\n",
                 "Shift_JIS", EC::Declared}));

TEST(EncodingFiles, UnlabelledLegacyFileIsNotUtf8) {
  auto decoded = decode_source_text(DecodeOptions{}, std::nullopt,
                                    read_fixture("cafe-windows-1252.txt"));
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().kind, SourceDecodeError::Kind::NotUtf8);
  EXPECT_EQ(decoded.error().position, 3u);
}

}  // namespace
}  // namespace tolvo

// Each kind of byte sequence, well formed or not, with where the valid prefix ends inside it
// (npos: it is well formed), set into texts of ASCII and of mixed scripts at every character
// boundary of their first two kilobytes (inside a vector, across two, across the edges of the
// blocks checked at once), the text going on after it or ending right after it.
TEST(Utf8Prefix, EndsAtTheFirstFaultOfEachKindWhereverItStands) {
    constexpr std::size_t npos = std::string::npos;
    struct Row {
        const char* bytes;
        std::size_t bad_at;  // where the prefix ends, the text going on or not
    };
    const Row rows[] = {
        {"a", npos},
        {"\xC2\x80", npos},           // U+0080, the first of two bytes
        {"\xDF\xBF", npos},           // U+07FF
        {"\xC0\x80", 0},              // overlong two bytes
        {"\xC1\xBF", 0},
        {"\xE0\xA0\x80", npos},       // U+0800, the first of three bytes
        {"\xE0\x9F\xBF", 0},          // overlong three bytes
        {"\xE0\x80\x80", 0},
        {"\xED\x9F\xBF", npos},       // U+D7FF
        {"\xED\xA0\x80", 0},          // U+D800, a surrogate
        {"\xED\xBF\xBF", 0},          // U+DFFF
        {"\xEE\x80\x80", npos},       // U+E000
        {"\xEF\xBF\xBF", npos},       // U+FFFF
        {"\xF0\x90\x80\x80", npos},   // U+10000, the first of four bytes
        {"\xF0\x8F\xBF\xBF", 0},      // overlong four bytes
        {"\xF0\x80\x80\x80", 0},
        {"\xF4\x8F\xBF\xBF", npos},   // U+10FFFF, the last
        {"\xF4\x90\x80\x80", 0},      // U+110000, beyond the last
        {"\xF5\x80\x80\x80", 0},
        {"\xF8\x88\x80\x80\x80", 0},  // five bytes
        {"\xFE", 0},
        {"\xFF", 0},
        {"\x80", 0},                  // a continuation without a lead
        {"\xBF", 0},
        {"\xC3", 0},                  // cut short: a character or the end follows
        {"\xE2\x82", 0},
        {"\xF0\x9F\x98", 0},
        {"\xC3\x28", 0},              // a lead, then no continuation
        {"\xE2\x28\xA1", 0},
        {"\xF0\x9F\x28\x80", 0},
        {"\xC3\xA9\x80", 2},          // one continuation too many
        {"\xE2\x82\xAC\xF0\x9F", 3},  // a whole character, then one cut short
    };
    const std::string backgrounds[] = {std::string(2200, 'a'), [] {
        std::string mixed;
        while (mixed.size() < 2200) mixed += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
        return mixed;
    }()};
    for (const Row& row : rows) {
        const std::string bytes = row.bytes;
        for (const std::string& background : backgrounds) {
            for (std::size_t at = 0; at < 2100; ++at) {
                if ((static_cast<unsigned char>(background[at]) & 0xC0) == 0x80) continue;
                std::string text = background;
                text.insert(at, bytes);
                EXPECT_EQ(tolvo::encoding_detail::valid_utf8_prefix(text),
                          row.bad_at == npos ? text.size() : at + row.bad_at)
                    << bytes.size() << " bytes at " << at;
                const std::string_view cut(text.data(), at + bytes.size());
                EXPECT_EQ(tolvo::encoding_detail::valid_utf8_prefix(cut), row.bad_at == npos ? cut.size() : at + row.bad_at)
                    << bytes.size() << " bytes at the end, " << at;
            }
        }
    }
}

namespace {

// The prefix as the standard's table of well-formed byte sequences reads it, one sequence at a
// time: the reference the checked prefix must agree with everywhere.
std::size_t reference_prefix(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned b = s[i];
        std::size_t length = 0;
        unsigned lo = 0x80, hi = 0xBF;
        if (b < 0x80) length = 1;
        else if (b >= 0xC2 && b <= 0xDF) length = 2;
        else if (b >= 0xE0 && b <= 0xEF) length = 3, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        else if (b >= 0xF0 && b <= 0xF4) length = 4, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        else return i;
        if (text.size() - i < length) return i;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned c = s[i + k];
            if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return i;
        }
        i += length;
    }
    return text.size();
}

}  // namespace

// Every pair and triple of bytes, and a sample of quadruples, inside a text long enough to be
// checked in vectors: among the first bytes, which are read one by one, and past them inside a
// vector, across the halves of one and across the edge of two.
TEST(Utf8Prefix, AgreesWithTheStandardOnEveryShortSequence) {
    const std::string background = "ab\xC3\xA9" "cd\xE2\x82\xAC" "ef\xF0\x9F\x98\x80" "gh";  // 16 bytes
    std::string text;
    for (int i = 0; i < 10; ++i) text += background;
    std::size_t disagreements = 0;
    for (std::size_t at : {5u, 69u, 78u, 94u}) {
        for (unsigned a = 0x80; a < 0x100; ++a)
            for (unsigned b = 0; b < 0x100; ++b) {
                std::string pair = text;
                pair[at] = static_cast<char>(a);
                pair[at + 1] = static_cast<char>(b);
                disagreements += tolvo::encoding_detail::valid_utf8_prefix(pair) != reference_prefix(pair);
                if (a < 0xE0) continue;
                for (unsigned c = 0; c < 0x100; c += 3) {
                    std::string triple = pair;
                    triple[at + 2] = static_cast<char>(c);
                    disagreements += tolvo::encoding_detail::valid_utf8_prefix(triple) != reference_prefix(triple);
                    if (a < 0xF0 || (b & 0x0F) != 0) continue;
                    for (unsigned d : {0x00u, 0x7Fu, 0x80u, 0xBFu, 0xC0u, 0xF0u}) {
                        std::string quad = triple;
                        quad[at + 3] = static_cast<char>(d);
                        disagreements += tolvo::encoding_detail::valid_utf8_prefix(quad) != reference_prefix(quad);
                    }
                }
            }
    }
    EXPECT_EQ(disagreements, 0u);
}

// Long texts of mixed scripts, checked in blocks: one fault anywhere (inside a block, at a block's
// edge, in the last bytes) is found where it is; a sequence cut at the end is a fault too.
TEST(Utf8Prefix, FindsTheFirstFaultInALongMixedText) {
    const std::string pieces[] = {"a", "Grüße ", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "日本語", "\n", "0123456789"};
    std::uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    std::string text;
    while (text.size() < 200'000) text += pieces[next() % 7];
    ASSERT_EQ(tolvo::encoding_detail::valid_utf8_prefix(text), text.size());
    const unsigned char faults[] = {0x80, 0xBF, 0xC0, 0xC1, 0xC3, 0xE0, 0xED, 0xF0, 0xF4, 0xF5, 0xFF};
    std::vector<std::size_t> places = {0, 1, 31, 32, 65535, 65536, 65537, 131071, text.size() - 3,
                                       text.size() - 2, text.size() - 1};
    for (int i = 0; i < 300; ++i) places.push_back(next() % text.size());
    for (std::size_t at : places) {
        for (unsigned char fault : faults) {
            std::string bad = text;
            bad[at] = static_cast<char>(fault);
            EXPECT_EQ(tolvo::encoding_detail::valid_utf8_prefix(bad), reference_prefix(bad)) << at << " " << +fault;
        }
    }
    for (std::size_t cut = text.size() - 8; cut < text.size(); ++cut) {
        const std::string_view head(text.data(), cut);
        EXPECT_EQ(tolvo::encoding_detail::valid_utf8_prefix(head), reference_prefix(head)) << cut;
    }
}
