// The per-capsa encoding built-ins: the digest sha256, the encodings base64,
// base64url, base32, crockford32 and hex of the topic text's bytes, and
// decode (alias dec), which reads the topic text back under a byte scheme or
// as a JSON, YAML, TOML or XML document.
#pragma once

#include <string_view>
#include <string>

#include "core/syntax/ast.h"
#include "core/value/value.h"

namespace tolvo {

bool is_encoding_builtin(std::string_view name);

// The one value of the call. A text not in the scheme, bytes that are not
// UTF-8 and a document that does not parse give null, without a message.
Value eval_encoding_builtin(const Command& call, const Value& topic);

// `pretty` of a value that is not a table: a list "@(" and a record "%("
// with their items in literal form, one per line after the first; any
// other value its text form.
std::string pretty_value_text(const Value& value);

}  // namespace tolvo
