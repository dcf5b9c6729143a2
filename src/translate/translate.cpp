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

constexpr Language languages[] = {
    {"jq", "jq", translate_jq}, {"xpath", "XPath", translate_xpath}, {"sql", "SQL", translate_sql}};

}  // namespace

std::expected<Translation, std::string> translate_query(std::string_view source, std::string_view lang) {
    for (const Language& language : languages) {
        if (language.lang != lang) continue;
        auto translated = language.translate(source);
        if (!translated) return std::unexpected(translated.error().display(language.shown));
        return std::move(*translated);
    }
    return std::unexpected("unknown source language: " + std::string(lang) + " (jq | xpath | sql)");
}

}  // namespace tolvo
