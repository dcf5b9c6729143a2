// The HWPX section reader's parts, shared by its paragraph and table files.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "text/readers/hwpx/hwpx.h"

namespace tolvo::hwp {

// Notes in notes and tables in cells or note bodies are read recursively;
// this many levels are followed.
inline constexpr std::size_t kMaxNesting = 64;

struct SectionReading {
    BlockEmitter& emitter;
    const HeaderMaps& header;
    std::size_t depth = 0;
};

struct HwpParagraphRead {
    HwpBlock paragraph;
    std::vector<HwpBlock> tables;
};

HwpxError section_error(std::string message);

// One more level of notes or tables; an error past the bound.
std::expected<void, HwpxError> enter_nesting(SectionReading& reading);

std::expected<HwpParagraphRead, HwpxError> read_hwpx_paragraph(SectionReading& reading, HwpxCursor& cursor,
                                                               const ParaStyle& style);

std::expected<std::vector<HwpBlock>, HwpxError> read_hwpx_paragraphs(SectionReading& reading, HwpxCursor& cursor,
                                                                     const std::optional<std::string>& end_name);

std::expected<piece::Table, HwpxError> read_hwpx_table(SectionReading& reading, HwpxCursor& cursor);

}  // namespace tolvo::hwp
