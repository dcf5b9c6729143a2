// What a firestore:// target names, and the error of opening a database and
// of listing its collections.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::firestore {

struct FirestoreError {
    enum class Kind : std::uint8_t { Target, Message };
    Kind kind = Kind::Message;
    std::string text;  // Target: the whole target; Message: the message

    static FirestoreError message(std::string text) { return {Kind::Message, std::move(text)}; }
    std::string display() const;
};

struct FirestoreTarget {
    std::string project;
    std::string database;
    std::optional<std::string> account;
};

// "firestore://PROJECT/DATABASE[?account=EMAIL]"; a project or database name
// that could break a request's headers or path is refused.
std::expected<FirestoreTarget, FirestoreError> read_firestore_target(std::string_view target);

}  // namespace tolvo::firestore
