#include "open/serve/json.h"

namespace tolvo {

std::expected<ServeReply, std::string> parse_reply_text(std::string_view text) {
    bool too_deep = false;
    // Containers past the bound are dropped while parsing, so nothing deeper is ever built.
    const ServeReply::parser_callback_t bound = [&too_deep](int depth, ServeReply::parse_event_t event,
                                                            ServeReply&) {
        if ((event == ServeReply::parse_event_t::object_start || event == ServeReply::parse_event_t::array_start) &&
            depth >= kMaxReplyDepth) {
            too_deep = true;
            return false;
        }
        return true;
    };
    try {
        ServeReply value = ServeReply::parse(text, bound);
        if (too_deep) return std::unexpected("nesting deeper than " + std::to_string(kMaxReplyDepth) + " levels");
        return value;
    } catch (const ServeReply::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

}  // namespace tolvo
