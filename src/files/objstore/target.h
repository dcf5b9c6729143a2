// Bucket targets: gs://BUCKET[/PREFIX], s3://BUCKET[/PREFIX] and
// az://ACCOUNT/CONTAINER[/PREFIX], each with options after "?". Names are
// checked against the services' own rules, since they become parts of host
// names and paths.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::objstore {

struct ObjstoreError {
    enum class Kind : std::uint8_t { BadTarget, Message };
    Kind kind = Kind::Message;
    std::string detail;  // BadTarget: the target as shown (its secrets masked); Message: the message

    static ObjstoreError bad_target(std::string_view target);
    static ObjstoreError message(std::string text) { return {Kind::Message, std::move(text)}; }

    // "objstore target: ..." or "objstore: ...".
    std::string text() const;
};

enum class Service : std::uint8_t { Gcs, S3, Azure };

struct ObjstoreTarget {
    Service service = Service::Gcs;
    std::string account;  // Azure only
    std::string bucket;   // the bucket, or the Azure container
    std::string prefix;   // trailing "/" removed; empty for the whole bucket
    std::optional<std::string> query;
};

std::expected<ObjstoreTarget, ObjstoreError> parse_objstore_target(std::string_view target);

// The value of the first "&"-separated segment that begins with NAME "=",
// unchanged (not percent-decoded, possibly empty); a bare NAME never matches.
std::optional<std::string_view> target_option(std::optional<std::string_view> query, std::string_view name);

// Whether an option is present with any value ("auth=", "anon=0"); a bare
// name without "=" is absent.
bool has_option(std::optional<std::string_view> query, std::string_view name);

// The shared access signature: everything after "sas=" up to the end of the
// query, unchanged, so that its own "&"-joined parameters stay whole; leading
// "?" removed.
std::optional<std::string> sas_option(std::optional<std::string_view> query);

}  // namespace tolvo::objstore
