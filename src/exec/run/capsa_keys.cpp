#include "exec/run/capsa.h"

#include "core/value/register_keys.h"
#include "core/value/text.h"

namespace tolvo {

void insert_value_texts(std::span<const Value> values, std::set<std::string, std::less<>>& texts) {
    for (const Value& value : values) {
        if (value.is_null()) continue;
        texts.insert(value_display(value));
    }
}

CapsaIdentity capsa_identity(const Capsa& capsa) {
    CapsaIdentity identity;
    identity.node = capsa.node;
    identity.registers.reserve(capsa.registers.size());
    for (const RegisterEntry& entry : capsa.registers)
        identity.registers.emplace_back(entry.name, value_key_text(entry.value));
    return identity;
}

}  // namespace tolvo
