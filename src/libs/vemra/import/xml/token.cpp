#include "libs/vemra/import/xml/token.h"

#include "core/syntax/token.h"

namespace tolvo::vemra {
namespace {

struct DebugForm {
    std::string operator()(const XmlOpen& open) const {
        std::string out = "Open { name: " + debug_quote_text(open.name) + ", attrs: [";
        for (std::size_t i = 0; i < open.attrs.size(); ++i) {
            if (i > 0) out += ", ";
            out += "(" + debug_quote_text(open.attrs[i].name) + ", " + debug_quote_text(open.attrs[i].value) + ")";
        }
        out += "], self_closing: ";
        out += open.self_closing ? "true" : "false";
        return out + " }";
    }
    std::string operator()(const XmlClose& close) const { return "Close(" + debug_quote_text(close.name) + ")"; }
    std::string operator()(const XmlText& text) const { return "Text(" + debug_quote_text(text.text) + ")"; }
};

}  // namespace

std::string xml_token_debug(const XmlToken& token) { return std::visit(DebugForm{}, token); }

std::optional<std::string_view> xml_attr(const std::vector<XmlAttribute>& attrs, std::string_view name) {
    for (const XmlAttribute& attr : attrs) {
        if (attr.name == name) return attr.value;
    }
    return std::nullopt;
}

}  // namespace tolvo::vemra
