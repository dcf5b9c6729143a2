#include <nlohmann/json.hpp>

#include "files/objstore/pages.h"

namespace tolvo::objstore {

namespace {

// Nesting deeper than any listing has is refused before it costs stack.
constexpr int kMaxDepth = 64;

std::string less_final_slash(std::string text) {
    if (text.ends_with('/')) text.pop_back();
    return text;
}

}  // namespace

std::expected<ListingPage, std::string> read_gcs_page(std::string_view body) {
    bool too_deep = false;
    const nlohmann::json::parser_callback_t guard = [&](int d, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if (event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start) {
            if (d > kMaxDepth) too_deep = true;
        }
        return !too_deep;
    };
    nlohmann::json page;
    try {
        page = nlohmann::json::parse(body.begin(), body.end(), guard);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected("listing: " + std::string(e.what()));
    }
    if (too_deep) return std::unexpected("listing: JSON nested more than " + std::to_string(kMaxDepth) + " deep");
    ListingPage out;
    if (!page.is_object()) return out;
    if (const auto error = page.find("error"); error != page.end() && error->is_object())
        if (const auto message = error->find("message"); message != error->end() && message->is_string())
            return std::unexpected(message->get<std::string>());
    if (const auto prefixes = page.find("prefixes"); prefixes != page.end() && prefixes->is_array())
        for (const auto& prefix : *prefixes)
            if (prefix.is_string()) out.prefixes.push_back(less_final_slash(prefix.get<std::string>()));
    if (const auto items = page.find("items"); items != page.end() && items->is_array()) {
        for (const auto& item : *items) {
            if (!item.is_object()) continue;
            const auto name = item.find("name");
            if (name == item.end() || !name->is_string()) continue;
            ListedObject object;
            object.key = name->get<std::string>();
            if (object.key.ends_with('/')) continue;
            if (const auto size = item.find("size"); size != item.end() && size->is_string())
                object.size = parse_size(size->get_ref<const std::string&>());
            if (const auto updated = item.find("updated"); updated != item.end() && updated->is_string())
                object.updated = updated->get<std::string>();
            out.objects.push_back(std::move(object));
        }
    }
    if (const auto token = page.find("nextPageToken"); token != page.end() && token->is_string())
        if (!token->get_ref<const std::string&>().empty()) out.next_token = token->get<std::string>();
    return out;
}

}  // namespace tolvo::objstore
