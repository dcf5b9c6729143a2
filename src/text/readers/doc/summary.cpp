// The summary information of a Word 97 document as its metadata: title,
// subject, author, keywords and comments, in the set's own code page.
#include "formats/cfb/little_endian.h"
#include "formats/cfb/property_set.h"
#include "formats/cfb/utf16.h"
#include "text/readers/doc/doc.h"

namespace tolvo {

namespace {

const Encoding& code_page_encoding(std::uint32_t code_page, const Encoding& fallback) {
    std::string label;
    if (code_page == 1200) label = "utf-16le";
    else if (code_page == 65001) label = "utf-8";
    else label = "windows-" + std::to_string(code_page);
    const Encoding* encoding = encoding_for_label(label);
    return encoding != nullptr ? *encoding : fallback;
}

// An 8-bit string in the set's encoding, unless a byte-order mark says
// otherwise.
std::string lpstr_text(std::string_view data, const Encoding& encoding) {
    if (data.starts_with("\xEF\xBB\xBF")) return decode_with_encoding(data.substr(3), utf8_encoding(), EncodingChoice::ByteOrderMark).text;
    if (data.starts_with("\xFF\xFE")) return decode_with_encoding(data.substr(2), utf16le_encoding(), EncodingChoice::ByteOrderMark).text;
    if (data.starts_with("\xFE\xFF")) return decode_with_encoding(data.substr(2), utf16be_encoding(), EncodingChoice::ByteOrderMark).text;
    return decode_with_encoding(data, encoding, EncodingChoice::Label).text;
}

std::optional<std::string> property_text(std::string_view stream, std::uint64_t position, const Encoding& encoding) {
    const cfb::PropertyValue value = cfb::property_value(stream, position);
    if (value.type == 0x1F) return cfb::utf16le_text(cfb::up_to_zero_unit(cfb::cut(value.data, 0, 2 * std::uint64_t{value.count})));
    if (value.type != 0x1E) return std::nullopt;
    std::string_view data = cfb::cut(value.data, 0, value.count);
    if (&encoding == &utf16le_encoding()) data = cfb::up_to_zero_unit(data);
    else data = data.substr(0, std::min(data.size(), data.find('\0')));
    return lpstr_text(data, encoding);
}

void split_keywords(DocumentMeta& meta, std::string_view value) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] != ';' && value[i] != ',') continue;
        meta.add_keyword(value.substr(start, i - start));
        start = i + 1;
    }
}

}  // namespace

DocumentMeta read_summary_information(const cfb::CompoundFile& file, const Encoding& fallback) {
    DocumentMeta meta;
    std::expected<std::string, cfb::CfbError> read = file.read("/\x05SummaryInformation");
    if (!read || read->size() < 48) return meta;
    const std::string_view stream = *read;
    const std::vector<cfb::PropertyEntry> entries = cfb::property_entries(stream, cfb::OutsideEntry::Skip);

    const Encoding* encoding = &fallback;
    for (const cfb::PropertyEntry& entry : entries) {
        if (entry.id != 1 || cfb::le_u32(stream, entry.position) != 2) continue;
        const std::uint32_t code_page =
            cfb::fits(stream, entry.position + 4, 2) ? cfb::le_u16(stream, entry.position + 4) : 1252;
        encoding = &code_page_encoding(code_page, fallback);
    }
    for (const cfb::PropertyEntry& entry : entries) {
        if (entry.id < 2 || entry.id > 6) continue;
        const std::optional<std::string> raw = property_text(stream, entry.position, *encoding);
        if (!raw) continue;
        const std::string value = normalize_space(*raw);
        if (value.empty()) continue;
        switch (entry.id) {
            case 2: meta.set("title", value); meta.title = value; break;
            case 3: meta.set("subject", value); meta.category = value; break;
            case 4: meta.set("author", value); meta.author = value; break;
            case 5: meta.set("keywords", value); split_keywords(meta, value); break;
            default: meta.set("description", value); meta.description = value; break;
        }
    }
    return meta;
}

}  // namespace tolvo
