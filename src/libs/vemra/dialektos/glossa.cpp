#include <map>

#include "core/text/white_space.h"
#include "libs/vemra/dialektos/definition.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/lines.h"
#include "libs/vemra/text/names.h"

namespace tolvo::vemra {
namespace {

std::unexpected<VemraError> glossa_error(std::string message) {
    return std::unexpected(vemra_error(VemraErrorKind::text(VemraErrorCode::InvalidLektos, "glossa: " + message)));
}

// The byte length of the first white-space character's run start, or npos.
std::size_t first_white_space(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (white_space_prefix(text.substr(i)) > 0) return i;
    }
    return std::string_view::npos;
}

}  // namespace

std::expected<GlossaPack, VemraError> parse_glossa_pack(std::string_view text, const Dialektos& dialektos,
                                                        std::string_view language) {
    std::vector<std::string> raw = split_document_lines(text);
    std::size_t header = raw.size() > 1 && raw[0].starts_with("#!") ? 1 : 0;
    if (header >= raw.size() || trim_white_space(raw[header]) != "@@@!vemra-glossa") {
        return glossa_error("missing `@@@!vemra-glossa` declaration");
    }
    GlossaPack pack;
    std::map<std::string, std::string> symbol_of;
    bool paired = false;
    for (std::size_t i = header + 1; i < raw.size(); ++i) {
        std::string_view line = trim_white_space(raw[i]);
        if (line.empty() || line.starts_with("@@/")) continue;
        if (!paired) {
            if (!line.starts_with("@=")) return glossa_error("expected the `@=<dialektos>=><lang>` pair, found " + backticked(line));
            std::string_view pair = line.substr(2);
            std::size_t arrow = pair.find("=>");
            if (arrow == std::string_view::npos) return glossa_error("malformed pair " + backticked(line) + " (expected `=>`)");
            if (trim_white_space(pair.substr(0, arrow)) != dialektos.name ||
                trim_white_space(pair.substr(arrow + 2)) != language) {
                return glossa_error("pair " + backticked(line) + " does not match `" + dialektos.name + "." +
                                    std::string(language) + "`");
            }
            paired = true;
            continue;
        }
        if (!line.starts_with('@')) return glossa_error("unexpected line: " + backticked(line));
        std::string_view body = line.substr(1);
        std::size_t gap = first_white_space(body);
        if (body.empty() || gap == std::string_view::npos) return glossa_error("malformed name line: " + backticked(line));
        std::string symbol(body.substr(0, gap));
        std::string name(trim_white_space(body.substr(gap)));
        if (!is_dialektos_name(name)) {
            return glossa_error("name " + backticked(name) + " for " + backticked(symbol) +
                                ": letters, digits, and hyphens only, beginning and ending alphanumeric");
        }
        if (!dialektos.sims.contains(symbol)) {
            return glossa_error(backticked(symbol) + " is not defined in dialektos " + backticked(dialektos.name));
        }
        if (pack.contains(symbol)) return glossa_error("duplicate entry for " + backticked(symbol));
        if (auto it = symbol_of.find(name); it != symbol_of.end()) {
            return glossa_error("name " + backticked(name) + " is shared by " + backticked(it->second) + " and " + backticked(symbol));
        }
        symbol_of.emplace(name, symbol);
        pack.emplace(std::move(symbol), std::move(name));
    }
    if (!paired) return glossa_error("missing pair declaration");
    return pack;
}

}  // namespace tolvo::vemra
