// What a firebase:// target names, the refs document that names reference
// fields, and the error of opening a database.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace tolvo::firebase {

struct FirebaseError {
    enum class Kind : std::uint8_t { Target, Message };
    Kind kind = Kind::Message;
    std::string text;  // Target: the whole target; Message: the message

    static FirebaseError message(std::string text) { return {Kind::Message, std::move(text)}; }
    // A target is shown without its query, which may carry the `auth=` token.
    std::string display() const;
};

// Reference field name ("owner", or "members/*" for a list field) to the
// key of the root-level container its values name; ordered by bytes.
using FirebaseRefs = std::map<std::string, std::string>;

struct FirebaseTarget {
    std::string base;   // the service's URL of the location, path segments encoded
    bool at_host = false;  // no path: the location is the database's root, asked for as "/.json"
    std::string query;  // the text after the first "?", sent with every request
};

// "firebase://HOST/BASE/PATH[?QUERY]". The location's segments are
// percent-encoded and "." and ".." refused; FIREBASE_DATABASE_EMULATOR_HOST,
// when set, names a local emulator that takes HOST's place.
std::expected<FirebaseTarget, FirebaseError> read_firebase_target(std::string_view target);

// {"refs": {"field": "container", ...}}; members beside "refs" are ignored.
std::expected<FirebaseRefs, FirebaseError> parse_refs_document(std::string_view text);

}  // namespace tolvo::firebase
