// HWP 5 binary documents (the compound-file form of the Hangul word
// processor's format) read into the text model through the shared
// paragraph records.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/cfb/compound_file.h"
#include "text/readers/hwpx/blocks.h"

namespace tolvo::hwp {

std::expected<TextModel, HwpxError> read_hwp5_text(std::string_view bytes);

// A compound file whose FileHeader stream carries the HWP signature; the
// flags are not looked at, so an encrypted document is recognised too.
bool sniff_hwp5(std::string_view bytes);

// One record of a record stream; its data is a view into the stream.
struct Hwp5Record {
    std::uint16_t tag = 0;
    std::uint16_t level = 0;
    std::string_view data;
};

inline constexpr std::uint16_t kTagNumbering = 23;
inline constexpr std::uint16_t kTagParaShape = 25;
inline constexpr std::uint16_t kTagParaHeader = 66;
inline constexpr std::uint16_t kTagParaText = 67;
inline constexpr std::uint16_t kTagCtrlHeader = 71;
inline constexpr std::uint16_t kTagListHeader = 72;
inline constexpr std::uint16_t kTagTable = 77;

// The most one stream may inflate to.
inline constexpr std::uint64_t kHwp5StreamBound = std::uint64_t{1} << 30;

// The stream as the record layer sees it: raw deflate undone when the
// document says its streams are compressed. Data that stops inflating
// keeps what came out, or stands as it is when nothing did; inflating past
// `bound` is an error.
std::expected<std::string, HwpxError> inflate_hwp5_stream(std::string_view bytes, bool compressed,
                                                          std::uint64_t bound = kHwp5StreamBound);

// The records of a stream; a header that does not fit ends the list and
// the last record's data is cut at the end of the stream.
std::vector<Hwp5Record> read_hwp5_records(std::string_view content);

// What a paragraph read shares with the whole document.
struct Hwp5Reading {
    const ParaStyleMap& para_styles;
    std::vector<HwpNote>& notes;
    std::uint64_t& note_counter;
    TableBudget& budget;
    bool over_budget = false;
};

struct Hwp5Paragraph {
    std::vector<HwpBlock> blocks;  // the paragraph, then its tables and text boxes
    std::size_t next = 0;          // the first record after the paragraph
};

// The paragraph whose header is records[index]. Cells and note bodies are
// read by the same call one record level deeper, so the 10-bit level
// bounds the depth.
Hwp5Paragraph read_hwp5_paragraph(std::span<const Hwp5Record> records, std::size_t index, Hwp5Reading& reading);

// Every paragraph of a section's records, appended in order.
void read_hwp5_section(std::span<const Hwp5Record> records, Hwp5Reading& reading, std::vector<HwpBlock>& blocks);

struct FieldRange {
    std::size_t start = 0;
    std::optional<std::size_t> end;
};

// The inline control character that stands where a footnote's or an endnote's marker is.
inline constexpr std::uint32_t kNoteControl = 17;

// Appends the record's text; fields open and close in `field_ranges`, and each note control
// leaves the text's length at its place in `note_marks`.
void decode_para_text(std::string_view data, std::string& text, std::vector<FieldRange>& field_ranges,
                      std::vector<std::size_t>& note_marks);

// A count-prefixed UTF-16LE string at `offset`.
std::optional<std::string> read_hwp5_string(std::string_view data, std::size_t offset);

}  // namespace tolvo::hwp
