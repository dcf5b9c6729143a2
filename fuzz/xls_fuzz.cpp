// Legacy binary workbooks from bytes: the compound file, the workbook
// stream's globals and each worksheet's cell records, then the tables.
#include <cstddef>
#include <cstdint>
#include <string>

#include "workbook_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto sheets = tolvo::read_xls_bytes(std::string(reinterpret_cast<const char*>(data), size));
    if (sheets) tolvo::fuzz_workbook_tables(std::move(*sheets));
    return 0;
}
