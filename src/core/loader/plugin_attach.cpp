// The entry point every library beside the module exports (linked in by name, cmake/Units.cmake).

#include "core/loader/plugin.h"

extern "C" __attribute__((visibility("default"))) std::uint32_t tolvo_plugin_attach(const tolvo::PluginHost* host) {
    if (host != nullptr && host->interface == tolvo::kPluginInterface)
        tolvo::use_allocation_functions(*host->allocation);
    return tolvo::kPluginInterface;
}
