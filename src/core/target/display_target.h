// The form in which a target is shown back to the user: everything but its
// secrets.
#pragma once

#include <string>
#include <string_view>

namespace tolvo {

// The target with its secrets masked: a password in the userinfo (after the
// first "://", up to the last "@" before the first "?", from the first ":")
// shows as ":***@", and the value of an option after "?" or of a key=value
// word (a keyword/value connection string) shows as "***" when its
// lower-cased key holds "pass", "pwd", "secret", "token" or "key".
// Never fails; a target holding no secret comes back unchanged.
std::string display_target(std::string_view target);

// A path or target as messages show it: as UTF-8 (bytes that are not become
// U+FFFD) with its secrets masked.
std::string display_path(std::string_view path);

}  // namespace tolvo
