#include "translate/translate.h"

#include "translate/jq/translate_jq.h"
#include "translate/sql/translate_sql.h"
#include "translate/xpath/translate_xpath.h"

namespace tolvo {

namespace {

struct Language {
    std::string_view lang;
    std::string_view shown;  // as its error messages name it
    Translated<Translation> (*translate)(std::string_view);
};

Translated<Translation> translate_sql_alone(std::string_view source) { return translate_sql(source, nullptr); }

constexpr Language languages[] = {
    {"jq", "jq", translate_jq}, {"xpath", "XPath", translate_xpath}, {"sql", "SQL", translate_sql_alone}};

}  // namespace

std::expected<Translation, std::string> translate_query(std::string_view source, std::string_view lang,
                                                        const SourceSchema* schema) {
    for (const Language& language : languages) {
        if (language.lang != lang) continue;
        auto translated = schema ? translate_sql(source, schema) : language.translate(source);
        if (!translated) return std::unexpected(translated.error().display(language.shown));
        return std::move(*translated);
    }
    return std::unexpected("unknown source language: " + std::string(lang) + " (jq | xpath | sql)");
}

}  // namespace tolvo
