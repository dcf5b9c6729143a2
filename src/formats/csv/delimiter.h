// Choosing the delimiter a table is read with: a "sep=" first line, the
// target's option, the format's own, and the check that the header uses it.
#pragma once

#include <expected>
#include <string_view>

#include "formats/csv/options.h"

namespace tolvo {

struct CsvLayout {
    std::string_view text;  // the text without its "sep=" line
    char delimiter;
};

// The options' delimiter wins over a valid "sep=" line, which wins over the
// format's; a valid "sep=" line is removed either way. When the header line
// lacks the chosen delimiter but one of ',', ';', tab, '|' is on the header
// and on every line that is not blank, this fails naming the option to give.
std::expected<CsvLayout, CsvError> choose_csv_delimiter(std::string_view text, char format_delimiter,
                                                        const CsvOptions& options);

}  // namespace tolvo
