// Any text through the OSIS importer (see scripture_import.h).
#include "libs/vemra/import/osis/osis.h"
#include "scripture_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tolvo_fuzz::check_scripture_import(tolvo::vemra::import_osis, "osis import: ", data, size);
}
