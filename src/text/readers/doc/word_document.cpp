// The Word 97 reader's entry: the compound file, the FIB, the table stream
// and the piece table that maps character positions to stream bytes.
#include <array>
#include <cstdio>

#include "formats/cfb/little_endian.h"
#include "formats/cfb/utf16.h"
#include "text/readers/doc/doc.h"
#include "unicode/utf8_text.h"

namespace tolvo {

namespace {

using cfb::le_u16;
using cfb::le_u32;

DocError piece_table_error(std::string detail) {
    return DocError{DocError::Kind::BadPieceTable, std::move(detail), 0};
}

// A stream read whole; any failure counts as the stream being absent.
std::optional<std::string> read_doc_stream(const cfb::CompoundFile& file, std::string_view path) {
    std::expected<std::string, cfb::CfbError> stream = file.read(path);
    if (!stream) return std::nullopt;
    return std::move(*stream);
}

// The FIB's field at `offset`, 0 when the stream cannot hold it whole.
std::uint32_t fib_u32(std::string_view word, std::size_t offset) { return le_u32(word, offset); }

// The FIB's language (0, so windows-1252, in a stream too short for it).
const Encoding& document_encoding(std::string_view word) {
    return doc_encoding_for_lid(static_cast<std::uint16_t>(le_u16(word, 6)));
}

// What each byte of a compressed piece stands for: the Windows punctuation
// of the compressed-text table, every other byte decoded alone.
std::array<char32_t, 256> compressed_table(const Encoding& encoding) {
    static constexpr std::pair<std::uint8_t, char32_t> kFixed[] = {
        {0x82, U'\u201A'}, {0x83, U'\u0192'}, {0x84, U'\u201E'}, {0x85, U'\u2026'}, {0x86, U'\u2020'},
        {0x87, U'\u2021'}, {0x88, U'\u02C6'}, {0x89, U'\u2030'}, {0x8A, U'\u0160'}, {0x8B, U'\u2039'},
        {0x8C, U'\u0152'}, {0x91, U'\u2018'}, {0x92, U'\u2019'}, {0x93, U'\u201C'}, {0x94, U'\u201D'},
        {0x95, U'\u2022'}, {0x96, U'\u2013'}, {0x97, U'\u2014'}, {0x98, U'\u02DC'}, {0x99, U'\u2122'},
        {0x9A, U'\u0161'}, {0x9B, U'\u203A'}, {0x9C, U'\u0153'}, {0x9F, U'\u0178'},
    };
    std::array<char32_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        const char one = static_cast<char>(byte);
        const std::string decoded = decode_with_encoding(std::string_view(&one, 1), encoding, EncodingChoice::Label).text;
        const std::u32string points = code_points(decoded);
        table[byte] = points.empty() ? U'\uFFFD' : points[0];
    }
    for (const auto& [byte, point] : kFixed) table[byte] = point;
    return table;
}

void decode_pieces(std::string_view word, std::string_view plc, std::uint32_t lcb, const Encoding& encoding,
                   std::u32string& chars) {
    const std::uint32_t n = (lcb - 4) / 12;
    // Pieces cut at the end of the stream: no more characters than it has bytes.
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t first = le_u32(plc, 4 * std::uint64_t{i});
        const std::uint32_t last = le_u32(plc, 4 * (std::uint64_t{i} + 1));
        total += last > first ? last - first : 0;
    }
    chars.reserve(std::min<std::uint64_t>(total, word.size()));
    std::optional<std::array<char32_t, 256>> table;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t first = le_u32(plc, 4 * std::uint64_t{i});
        const std::uint32_t last = le_u32(plc, 4 * (std::uint64_t{i} + 1));
        const std::uint64_t count = last > first ? last - first : 0;
        const std::uint32_t fc = le_u32(plc, 4 * (std::uint64_t{n} + 1) + 8 * std::uint64_t{i} + 2);
        if ((fc & 0x40000000U) != 0) {
            if (!table) table = compressed_table(encoding);
            for (char byte : cfb::cut(word, (fc & 0x3FFFFFFFU) / 2, count))
                chars.push_back((*table)[static_cast<unsigned char>(byte)]);
        } else {
            cfb::append_utf16le(chars, cfb::cut(word, fc & 0x3FFFFFFFU, 2 * count));
        }
    }
}

// The Clx: Prc entries to pass over, then the Pcdt holding the PlcPcd.
std::expected<void, DocError> read_clx(std::string_view word, std::string_view table, std::uint32_t fc_clx,
                                       std::uint32_t lcb_clx, const Encoding& encoding, std::u32string& chars) {
    if (table.size() < std::uint64_t{fc_clx} + lcb_clx) return std::unexpected(piece_table_error("CLX out of range"));
    if (lcb_clx == 0) return std::unexpected(piece_table_error("no Pcdt"));
    const std::string_view clx = table.substr(fc_clx, lcb_clx);
    std::uint64_t p = 0;
    while (true) {
        const std::uint32_t kind = cfb::le_u8(clx, p);
        if (kind == 1) {
            if (p + 3 > lcb_clx) return std::unexpected(piece_table_error("Prc truncated"));
            p += std::uint64_t{le_u16(clx, p + 1)} + 3;
            if (p < lcb_clx) continue;
            return std::unexpected(piece_table_error("no Pcdt"));
        }
        if (kind != 2) return std::unexpected(piece_table_error("no Pcdt"));
        if (p + 5 > lcb_clx) return std::unexpected(piece_table_error("Pcdt truncated"));
        const std::uint32_t lcb = le_u32(clx, p + 1);
        if (p + 5 + lcb > lcb_clx) return std::unexpected(piece_table_error("PlcPcd out of range"));
        if (lcb < 4 || (lcb - 4) % 12 != 0) return std::unexpected(piece_table_error("PlcPcd size"));
        decode_pieces(word, clx.substr(p + 5, lcb), lcb, encoding, chars);
        return {};
    }
}

// The u32 values of the whole 4-byte entries of a PLC's range, when the
// range lies inside the table stream.
std::optional<std::vector<std::uint32_t>> plc_values(std::string_view table, std::uint32_t fc, std::uint32_t lcb) {
    if (table.size() < std::uint64_t{fc} + lcb) return std::nullopt;
    std::vector<std::uint32_t> values;
    for (std::uint64_t at = 0; at + 4 <= lcb; at += 4) values.push_back(le_u32(table, fc + at));
    return values;
}

// The character positions of the footnote reference marks: a PlcffndRef
// of n marks holds n + 1 positions and n two-byte records.
std::optional<std::vector<std::uint32_t>> footnote_refs(std::string_view table, std::uint32_t fc, std::uint32_t lcb) {
    if (lcb < 4 || (lcb - 4) % 6 != 0 || table.size() < std::uint64_t{fc} + lcb) return std::nullopt;
    const std::uint32_t n = (lcb - 4) / 6;
    std::vector<std::uint32_t> marks;
    for (std::uint32_t i = 0; i < n; ++i) marks.push_back(le_u32(table, fc + 4 * std::uint64_t{i}));
    return marks;
}

}  // namespace

std::string DocError::display() const {
    switch (kind) {
        case Kind::Container: return "not an OLE2 compound file: " + detail;
        case Kind::NoWordDocument: return "no WordDocument stream \xE2\x80\x94 not a Word document";
        case Kind::BadIdent: {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(ident));
            return "the FIB is not Word's (ident 0x" + std::string(hex) + ")";
        }
        case Kind::MissingTableStream: return "the table stream " + detail + " is missing";
        case Kind::BadPieceTable: return "the piece table is malformed: " + detail;
    }
    return detail;
}

std::expected<DocContent, DocError> parse_word_streams(std::string_view word, std::string_view table) {
    DocContent content;
    const Encoding& encoding = document_encoding(word);
    content.ccp_text = fib_u32(word, 76);
    content.ccp_ftn = fib_u32(word, 80);
    if (auto read = read_clx(word, table, fib_u32(word, 418), fib_u32(word, 422), encoding, content.chars); !read)
        return std::unexpected(std::move(read.error()));
    content.footnote_bounds = plc_values(table, fib_u32(word, 178), fib_u32(word, 182)).value_or(std::vector<std::uint32_t>{});
    content.footnote_refs = footnote_refs(table, fib_u32(word, 170), fib_u32(word, 174));
    return content;
}

std::expected<DocContent, DocError> parse_word_document(std::string_view bytes) {
    std::expected<cfb::CompoundFile, cfb::CfbError> file = cfb::CompoundFile::open(bytes);
    if (!file) return std::unexpected(DocError{DocError::Kind::Container, std::move(file.error().message), 0});
    const std::optional<std::string> word_stream = read_doc_stream(*file, "/WordDocument");
    if (!word_stream) return std::unexpected(DocError{DocError::Kind::NoWordDocument, {}, 0});
    const std::string_view word = *word_stream;
    if (word.size() < 2) return std::unexpected(DocError{DocError::Kind::BadIdent, {}, 0});
    const std::uint16_t ident = static_cast<std::uint16_t>(le_u16(word, 0));
    if (ident != 0xA5EC) return std::unexpected(DocError{DocError::Kind::BadIdent, {}, ident});

    const std::string chosen = (le_u16(word, 10) & 0x0200) != 0 ? "1Table" : "0Table";
    std::optional<std::string> table_stream = read_doc_stream(*file, "/" + chosen);
    if (!table_stream) table_stream = read_doc_stream(*file, chosen == "1Table" ? "/0Table" : "/1Table");
    if (!table_stream) return std::unexpected(DocError{DocError::Kind::MissingTableStream, chosen, 0});

    std::expected<DocContent, DocError> content = parse_word_streams(word, *table_stream);
    if (!content) return content;
    content->meta = read_summary_information(*file, document_encoding(word));
    return content;
}

std::expected<TextModel, DocError> read_doc_text(std::string_view bytes) {
    std::expected<DocContent, DocError> content = parse_word_document(bytes);
    if (!content) return std::unexpected(std::move(content.error()));
    TextModel model = TextModel::build(layout_doc_text(*content));
    model.set_meta(std::move(content->meta));
    return model;
}

}  // namespace tolvo
