// Any text through the djot importer (see markup_import.h).
#include "markup_import.h"

#include "libs/vemra/import/djot/djot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return check_markup_import(data, size, tolvo::vemra::import_djot, "ve-djot",
                               "missing or unreadable resource: djot import: ");
}
