#include "relational/corvanel/error.h"

namespace tolvo::corvanel {

std::string VaultError::message() const {
    switch (kind) {
        case Kind::NotFound: return "not found: " + text;
        case Kind::Ambiguous: {
            std::string out = "ambiguous prefix " + text + ": matches";
            for (const std::string& m : matches) out += " " + m;
            return out;
        }
        case Kind::Malformed: return "malformed: " + text;
        case Kind::Integrity: return "integrity error: " + text;
        case Kind::Substrate: return "substrate error: " + text;
        case Kind::Index: return "index error: " + text;
        case Kind::Io: return text;
    }
    return text;
}

VaultError vault_error(VaultError::Kind kind, std::string text) { return VaultError{kind, std::move(text), {}}; }

}  // namespace tolvo::corvanel
