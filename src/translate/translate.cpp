#include "translate/translate.h"

#include "translate/jq/translate_jq.h"
#include "translate/sql/translate_sql.h"

namespace tolvo {

std::expected<std::string, std::string> translate_query(std::string_view source, std::string_view lang) {
    if (lang == "jq" || lang == "sql") {
        auto translated = lang == "jq" ? translate_jq(source) : translate_sql(source);
        if (!translated) return std::unexpected(translated.error().display(lang == "jq" ? "jq" : "SQL"));
        return std::move(translated->text);
    }
    const std::string_view name = lang == "sql" ? "SQL" : lang == "xpath" ? "XPath" : lang;
    return std::unexpected("translating " + std::string(name) + " is not available yet");
}

}  // namespace tolvo
