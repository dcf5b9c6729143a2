#include "stores/cosmos/target.h"

#include <cstdlib>
#include <optional>

#include "core/codec/base_encoding.h"
#include "core/encoding/decoders.h"
#include "core/target/display_target.h"
#include "core/text/white_space.h"
#include "net/http/endpoint.h"

namespace tolvo::cosmos {

namespace {

// The rest of the first "&"-separated piece that begins with "endpoint=", taken as written.
std::optional<std::string_view> endpoint_option(std::string_view options) {
    std::size_t start = 0;
    while (start <= options.size()) {
        const std::size_t amp = options.find('&', start);
        const std::string_view piece = options.substr(start, amp == std::string_view::npos ? amp : amp - start);
        if (piece.starts_with("endpoint=")) return piece.substr(9);
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return std::nullopt;
}

CosmosError target_error(std::string_view target) { return {CosmosError::Kind::Target, std::string(target)}; }

}  // namespace

std::string CosmosError::display() const {
    switch (kind) {
        case Kind::Request:
        case Kind::Endpoint: return "cosmos: " + text;
        case Kind::Target:
            return "cosmos target: " + display_target(text) + " (expected cosmos://ACCOUNT/DATABASE[?endpoint=URL])";
        case Kind::MissingKey: return "cosmos: AZURE_COSMOS_KEY is not set (the account's base64 key)";
    }
    return "cosmos: " + text;
}

std::optional<std::string> master_key_from(const char* value) {
    if (value == nullptr) return std::nullopt;
    const std::string_view raw(value);
    if (encoding_detail::valid_utf8_prefix(raw) != raw.size()) return std::nullopt;
    const std::string_view text = trim_white_space(raw);
    if (text.empty()) return std::nullopt;
    return base64_decode(text);
}

std::expected<CosmosTarget, CosmosError> read_cosmos_target(std::string_view target) {
    if (!target.starts_with("cosmos://")) return std::unexpected(target_error(target));
    const std::string_view rest = target.substr(9);
    const std::size_t question = rest.find('?');
    const std::string_view address = rest.substr(0, question);
    const std::string_view options = question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
    const std::size_t slash = address.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == address.size())
        return std::unexpected(target_error(target));

    CosmosTarget out;
    const std::string_view account = address.substr(0, slash);
    out.database = std::string(address.substr(slash + 1));
    std::string refusal;
    if (const std::optional<std::string_view> endpoint = endpoint_option(options)) {
        const std::optional<http::Endpoint> checked = http::read_endpoint(*endpoint, refusal);
        if (!checked) return std::unexpected(CosmosError{CosmosError::Kind::Endpoint, std::move(refusal)});
        out.endpoint = checked->base;
    } else {
        // The account begins a host name: no user part, port or path may
        // slip into the URL through it.
        const std::optional<http::Endpoint> checked =
            http::read_endpoint("https://" + std::string(account) + "." + std::string(kDocumentsDomain), refusal);
        if (!checked) return std::unexpected(target_error(target));
        out.endpoint = checked->base;
    }
    std::optional<std::string> key = master_key_from(std::getenv("AZURE_COSMOS_KEY"));
    if (!key) return std::unexpected(CosmosError{CosmosError::Kind::MissingKey, {}});
    out.key = std::move(*key);
    return out;
}

}  // namespace tolvo::cosmos
