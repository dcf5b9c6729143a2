#include "libs/domivel/cella.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/codec/digest.h"
#include "core/io/read_file.h"
#include "libs/domivel/blake3.h"

namespace tolvo::domivel {

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

CellaError error(CellaError::Kind kind, std::string text) { return CellaError{kind, std::move(text)}; }

CellaError malformed_meta() { return error(CellaError::Kind::MalformedMeta, "malformed meta file in cella"); }

CellaError integrity() {
    return error(CellaError::Kind::Integrity, "integrity error: stored bytes do not match expected hash");
}

// A file's bytes; a missing file is `NotFound` when `missing_is_not_found`,
// every other failure `Io` with the system's text.
std::expected<std::string, CellaError> read_whole(const std::string& path, bool missing_is_not_found) {
    std::expected<std::string, FileReadError> bytes = read_file_bytes(path, source_size_cap());
    if (bytes) return std::move(*bytes);
    if (missing_is_not_found && bytes.error().kind == FileReadError::Kind::System &&
        bytes.error().error_number == ENOENT)
        return std::unexpected(error(CellaError::Kind::NotFound, "not found"));
    return std::unexpected(error(CellaError::Kind::Io, bytes.error().message()));
}

bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

}  // namespace

std::string_view message(PinaxNameError e) {
    switch (e) {
        case PinaxNameError::Empty: return "name is empty";
        case PinaxNameError::TooLong: return "name exceeds 255 octets";
        case PinaxNameError::ContainsSlash: return "name contains '/'";
        case PinaxNameError::ContainsNul: return "name contains NUL";
        case PinaxNameError::DotOrDotDot: return "name is '.' or '..'";
    }
    return {};
}

std::string_view message(HashHexError e) {
    return e == HashHexError::WrongLength ? "hash must be 64 hex digits"
                                          : "hash contains invalid character (must be lowercase hex)";
}

std::expected<PinaxName, PinaxNameError> check_pinax_name(std::string_view text) {
    if (text.empty()) return std::unexpected(PinaxNameError::Empty);
    if (text.size() > 255) return std::unexpected(PinaxNameError::TooLong);
    if (text.find('/') != std::string_view::npos) return std::unexpected(PinaxNameError::ContainsSlash);
    if (text.find('\0') != std::string_view::npos) return std::unexpected(PinaxNameError::ContainsNul);
    if (text == "." || text == "..") return std::unexpected(PinaxNameError::DotOrDotDot);
    return PinaxName{std::string(text)};
}

std::string hash_to_hex(const BlobHash& hash) {
    std::string out;
    out.reserve(64);
    for (std::uint8_t b : hash) {
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 15];
    }
    return out;
}

std::expected<BlobHash, HashHexError> hash_from_hex(std::string_view text) {
    if (text.size() != 64) return std::unexpected(HashHexError::WrongLength);
    BlobHash hash{};
    for (std::size_t i = 0; i < 32; ++i) {
        const int hi = hex_value(text[2 * i]);
        const int lo = hex_value(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::unexpected(HashHexError::InvalidChar);
        hash[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return hash;
}

std::expected<BlobMeta, CellaError> parse_blob_meta(std::string_view text) {
    constexpr std::string_view kSize = "size ";
    constexpr std::string_view kSha = "sha256 ";
    if (!text.starts_with(kSize)) return std::unexpected(malformed_meta());
    text.remove_prefix(kSize.size());
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::unexpected(malformed_meta());
    const std::string_view digits = text.substr(0, end);
    if (digits.empty() || digits.size() > 19 || (digits.size() > 1 && digits[0] == '0'))
        return std::unexpected(malformed_meta());
    BlobMeta meta;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::unexpected(malformed_meta());
        meta.size = meta.size * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (meta.size > 9223372036854775807ULL) return std::unexpected(malformed_meta());
    text.remove_prefix(end + 1);
    if (text.size() != kSha.size() + 65 || !text.starts_with(kSha) || text.back() != '\n')
        return std::unexpected(malformed_meta());
    std::expected<BlobHash, HashHexError> digest = hash_from_hex(text.substr(kSha.size(), 64));
    if (!digest) return std::unexpected(malformed_meta());
    meta.sha256 = *digest;
    return meta;
}

std::expected<std::string, std::string> cella_layout(const std::string& root) {
    for (const char* sub : {"deposita", "pinakes", "pinax-locks", "tmp"}) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(root) / sub, ec);
        if (ec) return std::unexpected(system_error_text(ec.value()));
    }
    return root;
}

std::expected<std::string, CellaError> CellaStore::get_blob(const BlobHash& hash) const {
    const std::string dir = root + "/deposita/" + hash_to_hex(hash);
    std::expected<std::string, CellaError> meta_text = read_whole(dir + "/meta", true);
    if (!meta_text) return std::unexpected(std::move(meta_text.error()));
    if (!valid_utf8(*meta_text))
        return std::unexpected(error(CellaError::Kind::Io, "stream did not contain valid UTF-8"));
    std::expected<BlobMeta, CellaError> meta = parse_blob_meta(*meta_text);
    if (!meta) return std::unexpected(std::move(meta.error()));
    std::expected<std::string, CellaError> bytes = read_whole(dir + "/bytes", false);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (bytes->size() != meta->size) return std::unexpected(integrity());
    if (sha256(*bytes) != meta->sha256) return std::unexpected(integrity());
    if (verify_reads && blake3(*bytes) != hash) return std::unexpected(integrity());
    return bytes;
}

std::expected<std::string, CellaError> CellaStore::read_pinax(const PinaxName& name) const {
    return read_whole(root + "/pinakes/" + name.text, true);
}

}  // namespace tolvo::domivel
