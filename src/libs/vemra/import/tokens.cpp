#include "libs/vemra/import/tokens.h"

#include "core/text/white_space.h"

namespace tolvo::vemra {

bool is_blank_text(const XmlToken& token) {
    const auto* text = std::get_if<XmlText>(&token);
    return text && trim_white_space(text->text).empty();
}

bool is_close_named(const XmlToken& token, std::string_view name) {
    const auto* close = std::get_if<XmlClose>(&token);
    return close && close->name == name;
}

}  // namespace tolvo::vemra
