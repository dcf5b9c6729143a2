// Any text through the importers' XML tokenizer. A text tokenizes or fails
// with one of the tokenizer's own error forms; every token has its debug
// form, every start tag a name and lower-case attribute names, every end of
// an element is found or refused, and texts decode.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "libs/vemra/import/xml/bibliography.h"
#include "libs/vemra/import/xml/entities.h"
#include "libs/vemra/import/xml/tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvo::vemra;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto tokens = tokenize_xml(text);
    if (!tokens) {
        std::string shown = vemra_error_display(tokens.error());
        if (!shown.starts_with("missing or unreadable resource: tei import: ") && !shown.starts_with("html import: ")) {
            __builtin_trap();
        }
        return 0;
    }
    for (std::size_t i = 0; i < tokens->size(); ++i) {
        const XmlToken& token = (*tokens)[i];
        (void)xml_token_debug(token);
        if (const auto* open = std::get_if<XmlOpen>(&token)) {
            if (open->name.empty()) __builtin_trap();
            for (const XmlAttribute& attr : open->attrs) {
                if (attr.name.empty()) __builtin_trap();
                for (char c : attr.name) {
                    if (c >= 'A' && c <= 'Z') __builtin_trap();
                }
            }
            if (!open->self_closing) {
                auto end = find_matching_close(*tokens, i + 1, open->name);
                if (end && (*end <= i + 1 || *end > tokens->size())) __builtin_trap();
            }
        } else if (const auto* run = std::get_if<XmlText>(&token)) {
            if (decode_xml_entities(run->text).size() > run->text.size()) __builtin_trap();
        }
    }
    std::set<std::string> ids;
    collect_bibliography_ids(*tokens, ids);
    return 0;
}
