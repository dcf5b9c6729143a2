#include "libs/vemra/import/xml/bibliography.h"

namespace tolvo::vemra {

void collect_bibliography_ids(std::span<const XmlToken> tokens, std::set<std::string>& ids) {
    for (const XmlToken& token : tokens) {
        const auto* open = std::get_if<XmlOpen>(&token);
        if (!open || (open->name != "bibl" && open->name != "biblStruct")) continue;
        auto id = xml_attr(open->attrs, "xml:id");
        if (!id) id = xml_attr(open->attrs, "id");
        if (id) ids.emplace(*id);
    }
}

}  // namespace tolvo::vemra
