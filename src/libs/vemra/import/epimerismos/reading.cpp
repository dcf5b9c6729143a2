#include "libs/vemra/import/epimerismos/reading.h"

#include "libs/vemra/import/xml/entities.h"
#include "libs/vemra/text/helpers.h"

namespace tolvo::vemra::epimerismos {

std::optional<std::string> attr_value(const XmlOpen& open, std::string_view name) {
    auto value = xml_attr(open.attrs, name);
    if (!value) return std::nullopt;
    return std::string(*value);
}

std::optional<std::string> decoded_attr_value(const XmlOpen& open, std::string_view name) {
    auto value = xml_attr(open.attrs, name);
    if (!value) return std::nullopt;
    return decode_xml_entities(*value);
}

std::string joined_words(std::string_view text, char separator) {
    std::string out;
    for (std::string_view word : white_space_words(text)) {
        if (!out.empty()) out += separator;
        out += word;
    }
    return out;
}

}  // namespace tolvo::vemra::epimerismos
