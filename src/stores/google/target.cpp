#include "stores/google/target.h"

namespace tolvo::google {

StoreTarget split_store_target(std::string_view rest) {
    StoreTarget out;
    const std::size_t query = rest.find('?');
    const std::string_view address = rest.substr(0, query);
    const std::size_t slash = address.find('/');
    out.project = std::string(address.substr(0, slash));
    if (slash != std::string_view::npos) {
        out.has_database = true;
        out.database = std::string(address.substr(slash + 1));
    }
    if (query == std::string_view::npos) return out;
    std::string_view options = rest.substr(query + 1);
    while (true) {
        const std::size_t amp = options.find('&');
        const std::string_view piece = options.substr(0, amp);
        if (piece.starts_with("account=")) {
            out.account = std::string(piece.substr(8));
            return out;
        }
        if (amp == std::string_view::npos) return out;
        options.remove_prefix(amp + 1);
    }
}

}  // namespace tolvo::google
