#include "exec/run/dedupe.h"

#include <unordered_map>

#include "core/value/hash_keys.h"
#include "exec/navigate/step_results.h"

namespace tolvo {

namespace {

class IdentityHash {
public:
    IdentityHash() : keys_(next_map_hash_keys()) {}
    std::size_t operator()(const CapsaIdentity& identity) const noexcept {
        SipHasher13 hasher(keys_.k0, keys_.k1);
        hasher.write_u64(identity.node);
        for (const auto& [name, key] : identity.registers) {
            hasher.write_u8(name ? 1 : 0);
            if (name) {
                hasher.write_u64(name->size());
                hasher.write(*name);
            }
            hasher.write_u64(key.size());
            hasher.write(key);
        }
        return static_cast<std::size_t>(hasher.finish());
    }

private:
    HashKeys keys_;
};

}  // namespace

CapsaList dedupe_capsae(CapsaList capsae) {
    if (node_ids_increase(capsae.begin(), capsae.end(), [](const Capsa& c) { return c.node; })) return capsae;
    // A capsa without registers is identified by its node alone and never equals one with
    // registers, so such capsae, the common kind, skip building identities.
    NodePositions plain(capsae.size());
    std::unordered_map<CapsaIdentity, std::size_t, IdentityHash> kept;
    CapsaList out;
    out.reserve(capsae.size());
    for (Capsa& capsa : capsae) {
        const std::size_t at = capsa.registers.empty()
                                   ? plain.find_or_add(capsa.node, out.size())
                                   : kept.try_emplace(capsa_identity(capsa), out.size()).first->second;
        if (at == out.size()) out.push_back(std::move(capsa));
        else absorb_repeat_capsa(out[at], capsa);
    }
    return out;
}

}  // namespace tolvo
