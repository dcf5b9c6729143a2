#include "graph/falkordb/target.h"

#include "core/target/display_target.h"

namespace tolvo::falkordb {

namespace {

constexpr std::string_view kPlain = "falkor://";
constexpr std::string_view kTls = "falkors://";

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    for (;;) {
        const std::size_t at = text.find(separator);
        pieces.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

}  // namespace

std::string FalkorError::display() const {
    if (kind == Kind::Target)
        return "falkordb target: " + text + " (expected falkor://[USER:PASS@]HOST[:PORT]/GRAPH[?key=PROP])";
    return "falkordb: " + text;
}

std::expected<FalkorTarget, FalkorError> read_falkor_target(std::string_view target) {
    const auto refused = [&] { return std::unexpected(FalkorError{FalkorError::Kind::Target, display_target(target)}); };
    const bool tls = target.starts_with(kTls);
    if (!tls && !target.starts_with(kPlain)) return refused();
    std::string_view path = target.substr(tls ? kTls.size() : kPlain.size());
    FalkorTarget out;
    if (const std::size_t q = path.find('?'); q != std::string_view::npos) {
        for (const std::string& piece : split(path.substr(q + 1), '&')) {
            if (!piece.starts_with("key=")) continue;
            out.keys = split(std::string_view(piece).substr(4), ',');
            break;
        }
        path = path.substr(0, q);
    }
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash + 1 == path.size()) return refused();
    out.address = std::string(tls ? "rediss://" : "redis://") + std::string(path.substr(0, slash));
    out.graph = std::string(path.substr(slash + 1));
    return out;
}

}  // namespace tolvo::falkordb
