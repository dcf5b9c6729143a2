// The content-addressed blob store under a fact vault: immutable blobs named
// by the BLAKE3 digest of their bytes, each beside a meta file giving its size
// and SHA-256 digest, and pinakes, small files naming blobs. This side only
// reads the store; opening it creates its missing sub-directories.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tolvo::domivel {

using BlobHash = std::array<std::uint8_t, 32>;

enum class PinaxNameError : std::uint8_t { Empty, TooLong, ContainsSlash, ContainsNul, DotOrDotDot };
std::string_view message(PinaxNameError error);

enum class HashHexError : std::uint8_t { WrongLength, InvalidChar };
std::string_view message(HashHexError error);

struct CellaError {
    enum class Kind : std::uint8_t { InvalidName, NotFound, MalformedMeta, Io, Integrity };
    Kind kind = Kind::Io;
    std::string text;  // the whole message
};

// A name that passed `check_pinax_name`.
struct PinaxName {
    std::string text;
};

struct BlobMeta {
    std::uint64_t size = 0;
    std::array<std::uint8_t, 32> sha256{};
};

std::expected<PinaxName, PinaxNameError> check_pinax_name(std::string_view text);
std::string hash_to_hex(const BlobHash& hash);
std::expected<BlobHash, HashHexError> hash_from_hex(std::string_view text);
// The meta file's two lines, read strictly.
std::expected<BlobMeta, CellaError> parse_blob_meta(std::string_view text);

// Creates `deposita`, `pinakes`, `pinax-locks` and `tmp` under the root as
// needed; the first failure's system text.
std::expected<std::string, std::string> cella_layout(const std::string& root);

struct CellaStore {
    std::string root;
    bool verify_reads = true;

    // The blob's bytes, checked against its meta file and, with
    // `verify_reads`, against its name.
    std::expected<std::string, CellaError> get_blob(const BlobHash& hash) const;
    std::expected<std::string, CellaError> read_pinax(const PinaxName& name) const;
};

}  // namespace tolvo::domivel
