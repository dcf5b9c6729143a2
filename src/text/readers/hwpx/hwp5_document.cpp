// The file level of HWP 5 documents: the compound file, the file header
// and its refusals, paragraph shapes and numberings, the section streams
// in their numbered order, the summary information, and the model.
#include <algorithm>

#include "core/encoding/encoding.h"
#include "core/text/white_space.h"
#include "formats/cfb/little_endian.h"
#include "formats/cfb/property_set.h"
#include "formats/cfb/utf16.h"
#include "text/readers/hwpx/hwp5.h"

namespace tolvo::hwp {

namespace {

constexpr std::string_view kSignature = "HWP Document File";
constexpr std::string_view kSectionPrefix = "/BodyText/Section";

HwpxError refusal(std::string message) { return HwpxError{HwpxError::Kind::Hwp5, {}, std::move(message)}; }

std::optional<std::string> read_cfb_stream(const cfb::CompoundFile& file, std::string_view path) {
    std::expected<std::string, cfb::CfbError> stream = file.read(path);
    if (!stream) return std::nullopt;
    return std::move(*stream);
}

// The number after the prefix: digits only, one optional "+", no overflow.
std::optional<std::uint32_t> section_number(std::string_view path) {
    if (path.size() <= kSectionPrefix.size() || !path.starts_with(kSectionPrefix)) return std::nullopt;
    std::string_view rest = path.substr(kSectionPrefix.size());
    if (rest.starts_with('+')) rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        if (n > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

ParaStyle para_shape(std::string_view data) {
    ParaStyle style;
    if (data.size() >= 4) {
        const std::uint32_t attributes = cfb::le_u32(data, 0);
        style.head_kind = static_cast<std::uint8_t>((attributes >> 23) & 0x3);
        style.level = static_cast<std::uint8_t>((attributes >> 25) & 0x7);
    }
    if (data.size() >= 32) style.list_id = cfb::le_u16(data, 30);
    return style;
}

void read_doc_info(std::string_view content, HeaderMaps& maps) {
    std::uint32_t numberings = 0;
    std::uint64_t shapes = 0;
    for (const Hwp5Record& record : read_hwp5_records(content)) {
        if (record.tag == kTagNumbering) {
            maps.numbering_starts[++numberings] = 1;
        } else if (record.tag == kTagParaShape) {
            maps.para_styles[std::to_string(shapes++)] = para_shape(record.data);
        }
    }
}

std::vector<std::pair<std::string, std::string>> summary_pairs(std::string_view stream) {
    std::vector<std::pair<std::string, std::string>> pairs;
    static constexpr std::string_view kKeys[] = {"title", "subject", "creator", "keyword", "description"};
    for (const cfb::PropertyEntry& entry : cfb::property_entries(stream, cfb::OutsideEntry::Stop)) {
        if (entry.id < 2 || entry.id > 6) continue;
        const cfb::PropertyValue value = cfb::property_value(stream, entry.position);
        std::string text;
        if (value.type == 0x1E) {
            std::string_view bytes = cfb::cut(value.data, 0, value.count);
            bytes = bytes.substr(0, std::min(bytes.size(), bytes.find('\0')));
            text = decode_with_encoding(bytes, utf8_encoding(), EncodingChoice::Label).text;
        } else if (value.type == 0x1F) {
            text = cfb::utf16le_text(cfb::up_to_zero_unit(cfb::cut(value.data, 0, 2 * std::uint64_t{value.count})));
        } else {
            continue;
        }
        const std::string_view trimmed = trim_white_space(text);
        if (!trimmed.empty()) pairs.emplace_back(std::string(kKeys[entry.id - 2]), std::string(trimmed));
    }
    return pairs;
}

struct Hwp5Document {
    std::vector<HwpBlock> blocks;
    std::vector<HwpNote> notes;
    std::vector<std::pair<std::string, std::string>> meta_pairs;
    HeaderMaps header;
};

std::expected<Hwp5Document, HwpxError> read_hwp5_document(std::string_view bytes, TableBudget& budget) {
    std::expected<cfb::CompoundFile, cfb::CfbError> file = cfb::CompoundFile::open(bytes);
    if (!file) return std::unexpected(refusal("not a compound file: " + file.error().message));
    const std::optional<std::string> header = read_cfb_stream(*file, "/FileHeader");
    if (!header) return std::unexpected(refusal("no FileHeader stream"));
    if (!header->starts_with(kSignature)) return std::unexpected(refusal("FileHeader carries no HWP signature"));
    const std::uint32_t properties = header->size() >= 40 ? cfb::le_u8(*header, 36) : 0;
    if ((properties & 2) != 0) return std::unexpected(refusal("the document is password-protected (its streams are encrypted)"));
    const bool compressed = (properties & 1) != 0;

    Hwp5Document document;
    if (const std::optional<std::string> info = read_cfb_stream(*file, "/DocInfo")) {
        std::expected<std::string, HwpxError> content = inflate_hwp5_stream(*info, compressed);
        if (!content) return std::unexpected(std::move(content.error()));
        read_doc_info(*content, document.header);
    }

    std::vector<std::pair<std::uint32_t, std::string>> sections;
    for (const cfb::CfbEntry& entry : file->entries()) {
        if (entry.kind != cfb::EntryKind::Stream) continue;
        const std::optional<std::uint32_t> number = section_number(entry.path);
        if (!number) continue;
        const std::optional<std::string> raw = read_cfb_stream(*file, entry.path);
        if (!raw) continue;
        std::expected<std::string, HwpxError> content = inflate_hwp5_stream(*raw, compressed);
        if (!content) return std::unexpected(std::move(content.error()));
        sections.emplace_back(*number, std::move(*content));
    }
    std::stable_sort(sections.begin(), sections.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    if (const std::optional<std::string> summary = read_cfb_stream(*file, "/\x05HwpSummaryInformation"))
        document.meta_pairs = summary_pairs(*summary);

    std::uint64_t note_counter = 0;
    Hwp5Reading reading{document.header.para_styles, document.notes, note_counter, budget};
    for (const auto& [number, content] : sections) {
        read_hwp5_section(read_hwp5_records(content), reading, document.blocks);
        if (reading.over_budget) return std::unexpected(refusal("tables past the reader's bound"));
    }
    return document;
}

}  // namespace

void read_hwp5_section(std::span<const Hwp5Record> records, Hwp5Reading& reading, std::vector<HwpBlock>& blocks) {
    std::size_t i = 0;
    while (i < records.size()) {
        if (records[i].tag != kTagParaHeader) {
            ++i;
            continue;
        }
        Hwp5Paragraph paragraph = read_hwp5_paragraph(records, i, reading);
        for (HwpBlock& block : paragraph.blocks) blocks.push_back(std::move(block));
        i = paragraph.next;
    }
}

bool sniff_hwp5(std::string_view bytes) {
    if (!cfb::has_cfb_signature(bytes)) return false;
    std::expected<cfb::CompoundFile, cfb::CfbError> file = cfb::CompoundFile::open(bytes);
    if (!file) return false;
    const std::optional<std::string> header = read_cfb_stream(*file, "/FileHeader");
    return header && header->starts_with(kSignature);
}

std::expected<TextModel, HwpxError> read_hwp5_text(std::string_view bytes) {
    BlockEmitter emitter;
    std::expected<Hwp5Document, HwpxError> document = read_hwp5_document(bytes, emitter.budget);
    if (!document) return std::unexpected(std::move(document.error()));
    emitter.header = &document->header;
    for (HwpBlock& block : document->blocks) emit_block(emitter, std::move(block));
    while (!emitter.list_stack.empty()) close_list_level(emitter);
    for (const HwpNote& note : document->notes) {
        std::vector<DraftBlock> body;
        for (const HwpBlock& block : note.blocks) {
            const std::string_view text = trim_white_space(block.text);
            if (!text.empty()) body.emplace_back(draft::Paragraph{std::string(text)});
        }
        emit_note(emitter, note, std::move(body));
    }
    TextModel model = TextModel::build(std::move(emitter.blocks));
    model.set_meta(meta_from_pairs(document->meta_pairs));
    return model;
}

}  // namespace tolvo::hwp
