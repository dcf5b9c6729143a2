// The error of every fact vault operation: a kind and the text after the
// kind's words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvo::corvanel {

struct VaultError {
    enum class Kind : std::uint8_t { NotFound, Ambiguous, Malformed, Integrity, Substrate, Index, Io };
    Kind kind = Kind::Malformed;
    std::string text;                  // Ambiguous: the prefix
    std::vector<std::string> matches;  // Ambiguous: the matching hashes, newest first

    std::string message() const;
};

VaultError vault_error(VaultError::Kind kind, std::string text);

}  // namespace tolvo::corvanel
