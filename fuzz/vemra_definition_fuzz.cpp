// Dialektos definition files and glossa packs from any text. The first byte
// picks the reader: even bytes parse the rest as a definition whose parents
// come from an in-memory source holding the embedded koine under another
// name, odd bytes as a glossa pack for the embedded koine. Every result is
// a dialektos, a pack or an error that displays.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/dialektos/definition.h"
#include "libs/vemra/dialektos/resolve.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvo::vemra;
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        MemorySource source({{"p.dia", "@@@!vemra\n@=== a\n@/ grammata /@\n===@\n@==% v\nk: x\n%==@\n"},
                             {"p.en.glossa", "@@@!vemra-glossa\n@=p=>en\n@/ slash\n"},
                             {"f.dia", std::string(text)}});
        std::vector<std::string> chain{"f"};
        auto parsed = parse_dialektos_definition(text, "f.dia", "f", source, chain);
        if (parsed) {
            for (const auto& [symbol, sim] : parsed->sims) (void)find_sim_by_symbol(*parsed, symbol);
        } else {
            (void)vemra_error_display(parsed.error());
        }
    } else {
        auto koine = resolve_dialektos_in(MemorySource{}, "koine");
        if (!koine) __builtin_trap();  // the embedded library always resolves
        auto pack = parse_glossa_pack(text, *koine, "en");
        if (!pack) (void)vemra_error_display(pack.error());
    }
    return 0;
}
