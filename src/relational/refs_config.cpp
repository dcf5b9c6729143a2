#include "relational/refs_config.h"

#include <nlohmann/json.hpp>

namespace tolvo {

std::expected<RefsConfig, std::string> parse_refs_config(std::string_view text) {
    using Json = nlohmann::ordered_json;
    Json document;
    try {
        document = Json::parse(text);
    } catch (const Json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
    const std::string shape = "expected {\"refs\": {\"field\": \"container\", ...}}";
    if (!document.is_object()) return std::unexpected(shape);
    RefsConfig config;
    auto refs = document.find("refs");
    if (refs == document.end()) return config;
    if (!refs->is_object()) return std::unexpected(shape);
    for (auto entry = refs->begin(); entry != refs->end(); ++entry) {
        if (!entry.value().is_string()) return std::unexpected(shape);
        config.refs.emplace_back(entry.key(), entry.value().get<std::string>());
    }
    return config;
}

void add_configured_refs(std::vector<TableSpec>& specs, const RefsConfig& config) {
    for (TableSpec& spec : specs) {
        for (const auto& [field, container] : config.refs) {
            for (std::size_t c = 0; c < spec.columns.size(); ++c) {
                if (spec.columns[c] != field) continue;
                spec.references.push_back(ReferenceSpec{container, static_cast<std::uint32_t>(c), ""});
                break;
            }
        }
    }
}

}  // namespace tolvo
