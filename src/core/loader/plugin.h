// What the module hands a library of its own beside it (_tolvo_pdf.so) when it opens it. Such a
// library is built with the module, from the same code: its entry points pass the module's own
// structures (vectors of nodes, texts), so a module and a library of two builds must not meet.
// Each side names the interface it was built for; the opening refuses a library of another.
#pragma once

#include <cstdint>

#include "core/memory/out_of_memory.h"

namespace tolvo {

// Raise it with any change to the host below, to an entry point's arguments, or to a structure
// an entry point passes.
inline constexpr std::uint32_t kPluginInterface = 1;

// Its first member never moves, so that a library of any build can read it.
struct PluginHost {
    std::uint32_t interface;
    const AllocationFunctions* allocation;
};

}  // namespace tolvo

extern "C" {

// Takes what the host hands over when its interface is the library's own, and gives the library's
// interface either way.
std::uint32_t tolvo_plugin_attach(const tolvo::PluginHost* host);

}
