// Hexadecimal, Base64 and Base32 (RFC 4648 and Crockford) text of bytes, and
// their decoders. Decoders give none when the text is not in the scheme.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

inline constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr std::string_view kBase64UrlAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Two lower-case digits per byte, most significant first.
std::string hex_encode(std::string_view bytes);

// `alphabet` holds 64 characters; `pad` fills the last group with "=".
std::string encode_base64_alphabet(std::string_view bytes, std::string_view alphabet, bool pad);
std::string base64_encode(std::string_view bytes);

// RFC 4648 Base32 with "=" padding; Crockford's upper-case alphabet without.
std::string base32_encode(std::string_view bytes);
std::string crockford32_encode(std::string_view bytes);

// The adapters' decoder: standard alphabet, tab, line feed, carriage return,
// blank and "=" skipped anywhere. A final lone character (6 bits, no byte) is
// refused, so a truncated key does not decode.
std::optional<std::string> base64_decode(std::string_view text);

// Base32 with ASCII white space, "-" and "=" skipped and lower case read as
// upper; Crockford also reads O as 0 and I, L as 1.
std::optional<std::string> base32_decode(std::string_view text, bool crockford);

// The byte schemes of `decode`: "hex", "base64", "base64url" (one decoder
// that takes both alphabets), "base32", "crockford32"; any other name gives none.
std::optional<std::string> decode_scheme_bytes(std::string_view scheme, std::string_view text);

}  // namespace tolvo
