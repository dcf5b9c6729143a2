// The encodings and their labels, as the Encoding Standard names them.
#include "core/encoding/encoding.h"
#include "core/encoding/decoders.h"
#include "core/encoding/tables/index.h"

namespace tolvo {

namespace {

namespace labels_ix = encoding_index;

using Decoder = DecoderKind;

constexpr Encoding kUtf8{"UTF-8", Decoder::Utf8, nullptr};
constexpr Encoding kIbm866{"IBM866", Decoder::SingleByte, labels_ix::kIbm866};
constexpr Encoding kIso88592{"ISO-8859-2", Decoder::SingleByte, labels_ix::kIso88592};
constexpr Encoding kIso88593{"ISO-8859-3", Decoder::SingleByte, labels_ix::kIso88593};
constexpr Encoding kIso88594{"ISO-8859-4", Decoder::SingleByte, labels_ix::kIso88594};
constexpr Encoding kIso88595{"ISO-8859-5", Decoder::SingleByte, labels_ix::kIso88595};
constexpr Encoding kIso88596{"ISO-8859-6", Decoder::SingleByte, labels_ix::kIso88596};
constexpr Encoding kIso88597{"ISO-8859-7", Decoder::SingleByte, labels_ix::kIso88597};
constexpr Encoding kIso88598{"ISO-8859-8", Decoder::SingleByte, labels_ix::kIso88598};
constexpr Encoding kIso88598I{"ISO-8859-8-I", Decoder::SingleByte, labels_ix::kIso88598};
constexpr Encoding kIso885910{"ISO-8859-10", Decoder::SingleByte, labels_ix::kIso885910};
constexpr Encoding kIso885913{"ISO-8859-13", Decoder::SingleByte, labels_ix::kIso885913};
constexpr Encoding kIso885914{"ISO-8859-14", Decoder::SingleByte, labels_ix::kIso885914};
constexpr Encoding kIso885915{"ISO-8859-15", Decoder::SingleByte, labels_ix::kIso885915};
constexpr Encoding kIso885916{"ISO-8859-16", Decoder::SingleByte, labels_ix::kIso885916};
constexpr Encoding kKoi8R{"KOI8-R", Decoder::SingleByte, labels_ix::kKoi8R};
constexpr Encoding kKoi8U{"KOI8-U", Decoder::SingleByte, labels_ix::kKoi8U};
constexpr Encoding kMacintosh{"macintosh", Decoder::SingleByte, labels_ix::kMacintosh};
constexpr Encoding kWindows874{"windows-874", Decoder::SingleByte, labels_ix::kWindows874};
constexpr Encoding kWindows1250{"windows-1250", Decoder::SingleByte, labels_ix::kWindows1250};
constexpr Encoding kWindows1251{"windows-1251", Decoder::SingleByte, labels_ix::kWindows1251};
constexpr Encoding kWindows1252{"windows-1252", Decoder::SingleByte, labels_ix::kWindows1252};
constexpr Encoding kWindows1253{"windows-1253", Decoder::SingleByte, labels_ix::kWindows1253};
constexpr Encoding kWindows1254{"windows-1254", Decoder::SingleByte, labels_ix::kWindows1254};
constexpr Encoding kWindows1255{"windows-1255", Decoder::SingleByte, labels_ix::kWindows1255};
constexpr Encoding kWindows1256{"windows-1256", Decoder::SingleByte, labels_ix::kWindows1256};
constexpr Encoding kWindows1257{"windows-1257", Decoder::SingleByte, labels_ix::kWindows1257};
constexpr Encoding kWindows1258{"windows-1258", Decoder::SingleByte, labels_ix::kWindows1258};
constexpr Encoding kXMacCyrillic{"x-mac-cyrillic", Decoder::SingleByte, labels_ix::kXMacCyrillic};
constexpr Encoding kGbk{"GBK", Decoder::Gb18030, nullptr};
constexpr Encoding kGb18030{"gb18030", Decoder::Gb18030, nullptr};
constexpr Encoding kBig5{"Big5", Decoder::Big5, nullptr};
constexpr Encoding kEucJp{"EUC-JP", Decoder::EucJp, nullptr};
constexpr Encoding kIso2022Jp{"ISO-2022-JP", Decoder::Iso2022Jp, nullptr};
constexpr Encoding kShiftJis{"Shift_JIS", Decoder::ShiftJis, nullptr};
constexpr Encoding kEucKr{"EUC-KR", Decoder::EucKr, nullptr};
constexpr Encoding kUtf16Be{"UTF-16BE", Decoder::Utf16Be, nullptr};
constexpr Encoding kUtf16Le{"UTF-16LE", Decoder::Utf16Le, nullptr};
constexpr Encoding kXUserDefined{"x-user-defined", Decoder::XUserDefined, nullptr};

struct Label {
  std::string_view label;
  const Encoding* encoding;  // nullptr: the replacement encoding, never accepted
};

constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", &kUtf8}, {"unicode11utf8", &kUtf8}, {"unicode20utf8", &kUtf8},
    {"utf-8", &kUtf8}, {"utf8", &kUtf8}, {"x-unicode20utf8", &kUtf8},

    {"866", &kIbm866}, {"cp866", &kIbm866}, {"csibm866", &kIbm866}, {"ibm866", &kIbm866},

    {"csisolatin2", &kIso88592}, {"iso-8859-2", &kIso88592}, {"iso-ir-101", &kIso88592},
    {"iso8859-2", &kIso88592}, {"iso88592", &kIso88592}, {"iso_8859-2", &kIso88592},
    {"iso_8859-2:1987", &kIso88592}, {"l2", &kIso88592}, {"latin2", &kIso88592},

    {"csisolatin3", &kIso88593}, {"iso-8859-3", &kIso88593}, {"iso-ir-109", &kIso88593},
    {"iso8859-3", &kIso88593}, {"iso88593", &kIso88593}, {"iso_8859-3", &kIso88593},
    {"iso_8859-3:1988", &kIso88593}, {"l3", &kIso88593}, {"latin3", &kIso88593},

    {"csisolatin4", &kIso88594}, {"iso-8859-4", &kIso88594}, {"iso-ir-110", &kIso88594},
    {"iso8859-4", &kIso88594}, {"iso88594", &kIso88594}, {"iso_8859-4", &kIso88594},
    {"iso_8859-4:1988", &kIso88594}, {"l4", &kIso88594}, {"latin4", &kIso88594},

    {"csisolatincyrillic", &kIso88595}, {"cyrillic", &kIso88595}, {"iso-8859-5", &kIso88595},
    {"iso-ir-144", &kIso88595}, {"iso8859-5", &kIso88595}, {"iso88595", &kIso88595},
    {"iso_8859-5", &kIso88595}, {"iso_8859-5:1988", &kIso88595},

    {"arabic", &kIso88596}, {"asmo-708", &kIso88596}, {"csiso88596e", &kIso88596},
    {"csiso88596i", &kIso88596}, {"csisolatinarabic", &kIso88596}, {"ecma-114", &kIso88596},
    {"iso-8859-6", &kIso88596}, {"iso-8859-6-e", &kIso88596}, {"iso-8859-6-i", &kIso88596},
    {"iso-ir-127", &kIso88596}, {"iso8859-6", &kIso88596}, {"iso88596", &kIso88596},
    {"iso_8859-6", &kIso88596}, {"iso_8859-6:1987", &kIso88596},

    {"csisolatingreek", &kIso88597}, {"ecma-118", &kIso88597}, {"elot_928", &kIso88597},
    {"greek", &kIso88597}, {"greek8", &kIso88597}, {"iso-8859-7", &kIso88597},
    {"iso-ir-126", &kIso88597}, {"iso8859-7", &kIso88597}, {"iso88597", &kIso88597},
    {"iso_8859-7", &kIso88597}, {"iso_8859-7:1987", &kIso88597}, {"sun_eu_greek", &kIso88597},

    {"csiso88598e", &kIso88598}, {"csisolatinhebrew", &kIso88598}, {"hebrew", &kIso88598},
    {"iso-8859-8", &kIso88598}, {"iso-8859-8-e", &kIso88598}, {"iso-ir-138", &kIso88598},
    {"iso8859-8", &kIso88598}, {"iso88598", &kIso88598}, {"iso_8859-8", &kIso88598},
    {"iso_8859-8:1988", &kIso88598}, {"visual", &kIso88598},

    {"csiso88598i", &kIso88598I}, {"iso-8859-8-i", &kIso88598I}, {"logical", &kIso88598I},

    {"csisolatin6", &kIso885910}, {"iso-8859-10", &kIso885910}, {"iso-ir-157", &kIso885910},
    {"iso8859-10", &kIso885910}, {"iso885910", &kIso885910}, {"l6", &kIso885910},
    {"latin6", &kIso885910},

    {"iso-8859-13", &kIso885913}, {"iso8859-13", &kIso885913}, {"iso885913", &kIso885913},

    {"iso-8859-14", &kIso885914}, {"iso8859-14", &kIso885914}, {"iso885914", &kIso885914},

    {"csisolatin9", &kIso885915}, {"iso-8859-15", &kIso885915}, {"iso8859-15", &kIso885915},
    {"iso885915", &kIso885915}, {"iso_8859-15", &kIso885915}, {"l9", &kIso885915},

    {"iso-8859-16", &kIso885916},

    {"cskoi8r", &kKoi8R}, {"koi", &kKoi8R}, {"koi8", &kKoi8R}, {"koi8-r", &kKoi8R},
    {"koi8_r", &kKoi8R},

    {"koi8-ru", &kKoi8U}, {"koi8-u", &kKoi8U},

    {"csmacintosh", &kMacintosh}, {"mac", &kMacintosh}, {"macintosh", &kMacintosh},
    {"x-mac-roman", &kMacintosh},

    {"dos-874", &kWindows874}, {"iso-8859-11", &kWindows874}, {"iso8859-11", &kWindows874},
    {"iso885911", &kWindows874}, {"tis-620", &kWindows874}, {"windows-874", &kWindows874},

    {"cp1250", &kWindows1250}, {"windows-1250", &kWindows1250}, {"x-cp1250", &kWindows1250},

    {"cp1251", &kWindows1251}, {"windows-1251", &kWindows1251}, {"x-cp1251", &kWindows1251},

    {"ansi_x3.4-1968", &kWindows1252}, {"ascii", &kWindows1252}, {"cp1252", &kWindows1252},
    {"cp819", &kWindows1252}, {"csisolatin1", &kWindows1252}, {"ibm819", &kWindows1252},
    {"iso-8859-1", &kWindows1252}, {"iso-ir-100", &kWindows1252}, {"iso8859-1", &kWindows1252},
    {"iso88591", &kWindows1252}, {"iso_8859-1", &kWindows1252},
    {"iso_8859-1:1987", &kWindows1252}, {"l1", &kWindows1252}, {"latin1", &kWindows1252},
    {"us-ascii", &kWindows1252}, {"windows-1252", &kWindows1252}, {"x-cp1252", &kWindows1252},

    {"cp1253", &kWindows1253}, {"windows-1253", &kWindows1253}, {"x-cp1253", &kWindows1253},

    {"cp1254", &kWindows1254}, {"csisolatin5", &kWindows1254}, {"iso-8859-9", &kWindows1254},
    {"iso-ir-148", &kWindows1254}, {"iso8859-9", &kWindows1254}, {"iso88599", &kWindows1254},
    {"iso_8859-9", &kWindows1254}, {"iso_8859-9:1989", &kWindows1254}, {"l5", &kWindows1254},
    {"latin5", &kWindows1254}, {"windows-1254", &kWindows1254}, {"x-cp1254", &kWindows1254},

    {"cp1255", &kWindows1255}, {"windows-1255", &kWindows1255}, {"x-cp1255", &kWindows1255},

    {"cp1256", &kWindows1256}, {"windows-1256", &kWindows1256}, {"x-cp1256", &kWindows1256},

    {"cp1257", &kWindows1257}, {"windows-1257", &kWindows1257}, {"x-cp1257", &kWindows1257},

    {"cp1258", &kWindows1258}, {"windows-1258", &kWindows1258}, {"x-cp1258", &kWindows1258},

    {"x-mac-cyrillic", &kXMacCyrillic}, {"x-mac-ukrainian", &kXMacCyrillic},

    {"chinese", &kGbk}, {"csgb2312", &kGbk}, {"csiso58gb231280", &kGbk}, {"gb2312", &kGbk},
    {"gb_2312", &kGbk}, {"gb_2312-80", &kGbk}, {"gbk", &kGbk}, {"iso-ir-58", &kGbk},
    {"x-gbk", &kGbk},

    {"gb18030", &kGb18030},

    {"big5", &kBig5}, {"big5-hkscs", &kBig5}, {"cn-big5", &kBig5}, {"csbig5", &kBig5},
    {"x-x-big5", &kBig5},

    {"cseucpkdfmtjapanese", &kEucJp}, {"euc-jp", &kEucJp}, {"x-euc-jp", &kEucJp},

    {"csiso2022jp", &kIso2022Jp}, {"iso-2022-jp", &kIso2022Jp},

    {"csshiftjis", &kShiftJis}, {"ms932", &kShiftJis}, {"ms_kanji", &kShiftJis},
    {"shift-jis", &kShiftJis}, {"shift_jis", &kShiftJis}, {"sjis", &kShiftJis},
    {"windows-31j", &kShiftJis}, {"x-sjis", &kShiftJis},

    {"cseuckr", &kEucKr}, {"csksc56011987", &kEucKr}, {"euc-kr", &kEucKr},
    {"iso-ir-149", &kEucKr}, {"korean", &kEucKr}, {"ks_c_5601-1987", &kEucKr},
    {"ks_c_5601-1989", &kEucKr}, {"ksc5601", &kEucKr}, {"ksc_5601", &kEucKr},
    {"windows-949", &kEucKr},

    {"csiso2022kr", nullptr}, {"hz-gb-2312", nullptr}, {"iso-2022-cn", nullptr},
    {"iso-2022-cn-ext", nullptr}, {"iso-2022-kr", nullptr}, {"replacement", nullptr},

    {"unicodefffe", &kUtf16Be}, {"utf-16be", &kUtf16Be},

    {"csunicode", &kUtf16Le}, {"iso-10646-ucs-2", &kUtf16Le}, {"ucs-2", &kUtf16Le},
    {"unicode", &kUtf16Le}, {"unicodefeff", &kUtf16Le}, {"utf-16", &kUtf16Le},
    {"utf-16le", &kUtf16Le},

    {"x-user-defined", &kXUserDefined},
};

bool equal_ascii_case_insensitive(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

const Encoding& utf8_encoding() { return kUtf8; }
const Encoding& utf16le_encoding() { return kUtf16Le; }
const Encoding& utf16be_encoding() { return kUtf16Be; }

const Encoding* encoding_for_label(std::string_view label) {
  const std::string_view key = encoding_detail::trim_white_space(label);
  for (const Label& entry : kLabels) {
    if (equal_ascii_case_insensitive(key, entry.label)) return entry.encoding;
  }
  return nullptr;
}

}  // namespace tolvo
