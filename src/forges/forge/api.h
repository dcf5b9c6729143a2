// The request layer both forge adapters share: one run of the forge's own
// command-line client per request (its `api` command and an API path, which
// brings the user's own login and host), the pages of a listing gathered
// 100 at a time, and the path pieces percent-encoded so that a name from a
// target or a reply always stays one segment.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "formats/json/value_tree.h"

namespace tolvo::forge {

// A request path built from fixed parts and encoded pieces. A piece that a
// path could not carry as itself ("", "." or "..", which would name
// another resource) refuses the whole path, and a request on it fails.
class ApiPath {
public:
    ApiPath() = default;
    explicit ApiPath(std::string_view fixed) : text_(fixed) {}

    // Appends `fixed` as written.
    ApiPath& add(std::string_view fixed);
    // Appends `piece` as one encoded segment: every byte but the unreserved
    // characters (letters, digits, "-", ".", "_", "~") as "%XX", so "/"
    // gives "%2F" and "?", "#", "&" or a blank never change the request.
    ApiPath& segment(std::string_view piece);
    // Appends a "/"-separated path, each part a segment of its own.
    ApiPath& segments(std::string_view path);
    // Appends a number in decimal.
    ApiPath& number(std::int64_t n);

    const std::string& text() const { return text_; }
    bool refused() const { return refused_; }

private:
    std::string text_;
    bool refused_ = false;
};

// A request that failed: its text, and whether the client said the forge
// has no such resource (its HTTP 404), which is told apart from a client
// that failed otherwise or was ended at its limit.
struct ApiFailure {
    std::string text;
    bool not_found = false;
};

// The items of a listing, and whether a page failed (recorded for the run).
struct Listing {
    std::vector<json::JsonValue> items;
    bool failed = false;
};

class ForgeApi {
public:
    // `variable` names the program when it is set to valid UTF-8 (even an
    // empty value, which then fails to start); `fallback` is found on the
    // search path otherwise. `tag` begins the recorded messages ("github").
    ForgeApi(const char* variable, std::string_view fallback, std::string_view tag);

    const std::string& program() const { return program_; }

    // One run of `PROGRAM api PATH`: the reply's JSON value, or "running
    // PROGRAM: ..." when it cannot start, "api PATH: " and the client's
    // trimmed standard error when it fails, "decoding PATH: ..." when its
    // output is no JSON.
    std::expected<json::JsonValue, std::string> api(const ApiPath& path) const;
    // The same request, its failure told as found missing or failed.
    std::expected<json::JsonValue, ApiFailure> request(const ApiPath& path) const;

    // Every page of a listing, "per_page=100&page=N" added after "?" or "&":
    // pages go on while they hold 100 items or more. A failed page is
    // recorded for the run ("TAG: listing PATH truncated at page N: ..."
    // after the first page, "TAG: listing PATH failed: ..." on it) and ends
    // the listing; a reply that is no array ends it as it stands.
    Listing list_pages(const ApiPath& path) const;

    // Records for the run that a request failed: "TAG: ACTION PATH failed: "
    // and the error ("listing", "reading").
    void record_failure(std::string_view action, const ApiPath& path, const std::string& error) const;

private:
    std::string program_;
    std::string tag_;
};

// The texts of files, each read once: a reply without a text (bytes that
// are no UTF-8, another encoding) is kept as no text; a failed request is
// recorded for the run and not kept, since it says nothing of the file.
class FileTexts {
public:
    std::optional<std::string> read(const ForgeApi& api, const std::string& key, const ApiPath& request);

private:
    std::unordered_map<std::string, std::optional<std::string>> texts_;
};

}  // namespace tolvo::forge
