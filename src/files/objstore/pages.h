// One page of a bucket listing as each service writes it: GCS as JSON,
// S3 (ListObjectsV2) and Azure (List Blobs) as XML.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::objstore {

struct ListedObject {
    std::optional<std::int64_t> size;  // none when missing or not a decimal integer
    std::string key;
    std::optional<std::string> updated;  // the service's own text
};

struct ListingPage {
    std::vector<std::string> prefixes;  // each less its final "/"
    std::vector<ListedObject> objects;
    std::optional<std::string> next_token;
};

std::expected<ListingPage, std::string> read_gcs_page(std::string_view body);
std::expected<ListingPage, std::string> read_s3_page(std::string_view body);
std::expected<ListingPage, std::string> read_azure_page(std::string_view body);

// An optional "+" or "-" and decimal digits, within 64 bits.
std::optional<std::int64_t> parse_size(std::string_view text);

}  // namespace tolvo::objstore
