// Target texts through the file and reader grammars and the display that
// masks their secrets. Nothing is opened: the grammars only look whether an
// entry of the name exists.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/target/display_target.h"
#include "open/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    tolvo::SourceOptions options;
    if (auto path = tolvo::parse_source_spec(text, options); !path) (void)path.error().display();
    if (auto path = tolvo::parse_reader_spec(text, options); !path) (void)path.error().display();
    (void)tolvo::display_target(text);
    return 0;
}
