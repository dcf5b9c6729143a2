// Office Open XML workbooks from bytes: the package, the workbook part, its
// relationships, shared strings, styles and sheets, then the tables.
#include <cstddef>
#include <cstdint>
#include <string>

#include "workbook_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto sheets = tolvo::read_xlsx_bytes(std::string(reinterpret_cast<const char*>(data), size));
    if (sheets) tolvo::fuzz_workbook_tables(std::move(*sheets));
    return 0;
}
