#include "exec/dedupe.h"

#include <unordered_map>

#include "core/hash_keys.h"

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
    std::unordered_map<CapsaIdentity, std::size_t, IdentityHash> kept;
    CapsaList out;
    out.reserve(capsae.size());
    for (Capsa& capsa : capsae) {
        auto [it, fresh] = kept.try_emplace(capsa_identity(capsa), out.size());
        if (fresh) out.push_back(std::move(capsa));
        else absorb_repeat_capsa(out[it->second], capsa);
    }
    return out;
}

}  // namespace tolvo
