// An XHTML document is XML, where a C1 control character (U+0080 to U+009F), written as itself
// or as a numeric reference, is that character. The HTML5 parser reads the character as U+FFFD
// (its input stream refuses controls) and the reference as the windows-1252 character of the
// byte (&#151; as an em dash); so for an XHTML document both pass through the parse as
// stand-ins from a private use plane and are put back in the texts it gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo::html {

// The text with each C1 control character and each numeric reference to one replaced by its
// stand-in; none when it holds none, or holds a stand-in of its own (it then parses as it is).
std::optional<std::string> protect_c1_controls(std::string_view text);

// Appends `run` to `out`, each stand-in turned back into its control character.
void append_restoring_c1_controls(std::string& out, std::string_view run);

}  // namespace tolvo::html
