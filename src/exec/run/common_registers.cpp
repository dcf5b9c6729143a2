#include "exec/run/common_registers.h"

#include <algorithm>

#include "exec/run/frame.h"

namespace tolvo {

Provenance capsa_provenance(const Capsa& capsa) {
    if (!capsa.topic) return provenance_of_node(capsa.node, current_ord());
    return capsa.provenance;
}

ProvenanceSet united_provenance(std::span<const Capsa> capsae) {
    ProvenanceSet merged;
    const std::uint32_t ord = current_ord();
    for (const Capsa& capsa : capsae) {
        // Stopped, the run answers nothing: what was merged so far serves as well as the whole.
        if (run_interrupted_at_tick()) break;
        if (capsa.topic) provenance_absorb(merged, capsa.provenance);
        else provenance_add_entry(merged, capsa.node, ord);
    }
    return merged;
}

std::vector<RegisterEntry> common_registers(std::span<const Capsa> capsae) {
    std::vector<RegisterEntry> out;
    if (capsae.empty()) return out;
    auto matches = [](const RegisterEntry& a, const RegisterEntry& b) {
        return a.name == b.name && values_equal(a.value, b.value);
    };
    for (const RegisterEntry& entry : capsae.front().registers) {
        const bool shared = std::all_of(capsae.begin() + 1, capsae.end(), [&](const Capsa& other) {
            return std::any_of(other.registers.begin(), other.registers.end(),
                               [&](const RegisterEntry& r) { return matches(entry, r); });
        });
        if (shared) out.push_back(entry);
    }
    return out;
}

}  // namespace tolvo
