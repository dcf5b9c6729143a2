#include "files/objstore/listing.h"

#include <iterator>
#include <set>

#include "net/http/body_text.h"

namespace tolvo::objstore {

std::string listing_url(const Bucket& bucket, std::string_view prefix, const std::string* token) {
    const std::string listed = url_encode(prefix.empty() ? std::string() : std::string(prefix) + "/");
    if (const auto* gcs = std::get_if<GcsBackend>(&bucket.backend)) {
        std::string url = gcs_root(*gcs) + "/storage/v1/b/" + url_encode(bucket.name) + "/o?delimiter=/&prefix=" + listed;
        if (token != nullptr) url += "&pageToken=" + url_encode(*token);
        return url;
    }
    if (const auto* s3 = std::get_if<S3Backend>(&bucket.backend)) {
        std::string url = s3_root(*s3, bucket.name) + "/?list-type=2&delimiter=/&prefix=" + listed;
        if (token != nullptr) url += "&continuation-token=" + url_encode(*token);
        return url;
    }
    std::string url = azure_root(std::get<AzureBackend>(bucket.backend), bucket.name) +
                      "?restype=container&comp=list&delimiter=/&prefix=" + listed;
    if (token != nullptr) url += "&marker=" + url_encode(*token);
    return url;
}

std::expected<BucketListing, std::string> list_prefix(const Bucket& bucket, std::string_view prefix) {
    const auto read_page = std::holds_alternative<GcsBackend>(bucket.backend)  ? &read_gcs_page
                           : std::holds_alternative<S3Backend>(bucket.backend) ? &read_s3_page
                                                                                : &read_azure_page;
    BucketListing listing;
    std::set<std::string> seen;
    std::optional<std::string> token;
    for (std::size_t pages = 0;; ++pages) {
        if (pages == kMaxListingPages) return std::unexpected("listing: more than 10000 pages");
        std::expected<std::string, std::string> body =
            signed_get(bucket, listing_url(bucket, prefix, token ? &*token : nullptr), kListingPageLimit);
        if (!body) return std::unexpected(std::move(body.error()));
        std::expected<std::string, std::string> text = http::body_text(std::move(*body));
        if (!text) return std::unexpected(std::move(text.error()));
        std::expected<ListingPage, std::string> page = read_page(*text);
        if (!page) return std::unexpected(std::move(page.error()));
        listing.prefixes.insert(listing.prefixes.end(), std::make_move_iterator(page->prefixes.begin()),
                                std::make_move_iterator(page->prefixes.end()));
        listing.objects.insert(listing.objects.end(), std::make_move_iterator(page->objects.begin()),
                               std::make_move_iterator(page->objects.end()));
        if (!page->next_token) return listing;
        // A token seen before would list the same pages again, without end.
        if (!seen.insert(*page->next_token).second) return std::unexpected("listing: the service repeats its page token");
        token = std::move(page->next_token);
    }
}

}  // namespace tolvo::objstore
