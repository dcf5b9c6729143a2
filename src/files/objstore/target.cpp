#include "files/objstore/target.h"

#include "core/target/display_target.h"

namespace tolvo::objstore {

namespace {

// Where the segment NAME "=" starts, if any segment does.
std::optional<std::size_t> option_start(std::string_view query, std::string_view name) {
    std::size_t start = 0;
    while (start <= query.size()) {
        const std::size_t amp = query.find('&', start);
        const std::string_view segment = query.substr(start, amp == std::string_view::npos ? amp : amp - start);
        if (segment.size() > name.size() && segment.starts_with(name) && segment[name.size()] == '=') return start;
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return std::nullopt;
}

bool all_of_set(std::string_view text, std::string_view extra) {
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || extra.find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

bool name_ok(std::string_view name, std::string_view extra, std::size_t max) {
    return name.size() >= 3 && name.size() <= max && all_of_set(name, extra);
}

}  // namespace

ObjstoreError ObjstoreError::bad_target(std::string_view target) { return {Kind::BadTarget, display_target(target)}; }

std::string ObjstoreError::text() const {
    if (kind == Kind::Message) return "objstore: " + detail;
    return "objstore target: " + detail +
           " (expected gs://BUCKET[/PREFIX], s3://BUCKET[/PREFIX], or az://ACCOUNT/CONTAINER[/PREFIX])";
}

std::optional<std::string_view> target_option(std::optional<std::string_view> query, std::string_view name) {
    if (!query) return std::nullopt;
    const std::optional<std::size_t> start = option_start(*query, name);
    if (!start) return std::nullopt;
    std::string_view value = query->substr(*start + name.size() + 1);
    return value.substr(0, value.find('&'));
}

bool has_option(std::optional<std::string_view> query, std::string_view name) {
    return target_option(query, name).has_value();
}

std::optional<std::string> sas_option(std::optional<std::string_view> query) {
    if (!query) return std::nullopt;
    const std::optional<std::size_t> start = option_start(*query, "sas");
    if (!start) return std::nullopt;
    std::string_view value = query->substr(*start + 4);
    while (value.starts_with('?')) value.remove_prefix(1);
    return std::string(value);
}

std::expected<ObjstoreTarget, ObjstoreError> parse_objstore_target(std::string_view target) {
    ObjstoreTarget parsed;
    if (target.size() <= 5) return std::unexpected(ObjstoreError::bad_target(target));
    if (target.starts_with("gs://")) parsed.service = Service::Gcs;
    else if (target.starts_with("s3://")) parsed.service = Service::S3;
    else if (target.starts_with("az://")) parsed.service = Service::Azure;
    else return std::unexpected(ObjstoreError::bad_target(target));

    std::string_view path = target.substr(5);
    if (const std::size_t question = path.find('?'); question != std::string_view::npos) {
        parsed.query = std::string(path.substr(question + 1));
        path = path.substr(0, question);
    }
    if (parsed.service == Service::Azure) {
        const std::size_t slash = path.find('/');
        if (slash == std::string_view::npos || slash == 0) return std::unexpected(ObjstoreError::bad_target(target));
        parsed.account = std::string(path.substr(0, slash));
        path = path.substr(slash + 1);
    }
    const std::size_t slash = path.find('/');
    parsed.bucket = std::string(path.substr(0, slash));
    if (slash != std::string_view::npos) {
        std::string_view prefix = path.substr(slash + 1);
        while (prefix.ends_with('/')) prefix.remove_suffix(1);
        parsed.prefix = std::string(prefix);
    }
    if (parsed.bucket.empty()) return std::unexpected(ObjstoreError::bad_target(target));

    // The names become host labels and path segments unencoded, so only the
    // services' own name forms pass.
    bool names_ok = false;
    switch (parsed.service) {
        case Service::Gcs: names_ok = name_ok(parsed.bucket, "._-", 222); break;
        case Service::S3: names_ok = name_ok(parsed.bucket, ".-", 63); break;
        case Service::Azure:
            names_ok = name_ok(parsed.account, "", 24) && name_ok(parsed.bucket, "-", 63);
            break;
    }
    if (!names_ok) return std::unexpected(ObjstoreError::bad_target(target));
    return parsed;
}

}  // namespace tolvo::objstore
