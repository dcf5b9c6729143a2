// Any text through the Org-mode importer (see markup_import.h).
#include "markup_import.h"

#include "libs/vemra/import/org/org.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return check_markup_import(data, size, tolvo::vemra::import_org, "ve-org",
                               "missing or unreadable resource: org import: ");
}
