// The texts by which a user names a state, the ISO-8601 reader they use,
// and the normal form of vault paths.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "relational/corvanel/records.h"

namespace tolvo::corvanel {

struct RefHash { BlobHash hash; };
struct RefPrefix { std::string digits; };
struct RefAt { std::int64_t ns; };
struct RefBack { std::uint64_t steps; };
struct RefCurrent {};
using StateRef = std::variant<RefHash, RefPrefix, RefAt, RefBack, RefCurrent>;

std::expected<StateRef, VaultError> parse_state_ref(std::string_view text);
std::expected<std::int64_t, VaultError> parse_iso8601_ns(std::string_view text);
// NFC; the empty text and a text holding NUL are refused.
std::expected<std::string, VaultError> normalize_path(std::string_view path);

}  // namespace tolvo::corvanel
