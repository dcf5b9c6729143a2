// The parts of a Google store target after its scheme: PROJECT, then "/" and
// DATABASE (which may hold "/" itself), then "?" and options of which only
// the first "account=" counts, its value taken as written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo::google {

struct StoreTarget {
    std::string project;
    std::string database;
    bool has_database = false;  // the address held a "/"
    std::optional<std::string> account;
};

StoreTarget split_store_target(std::string_view rest);

}  // namespace tolvo::google
