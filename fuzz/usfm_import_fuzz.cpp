// Any text through the USFM importer (see scripture_import.h).
#include "libs/vemra/import/usfm/usfm.h"
#include "scripture_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tolvo_fuzz::check_scripture_import(tolvo::vemra::import_usfm, "usfm import: ", data, size);
}
