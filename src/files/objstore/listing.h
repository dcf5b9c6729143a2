// The listing of one prefix level of a bucket, every page of it, with "/" as
// the delimiter: its sub-prefixes and its objects, in the service's order.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "files/objstore/pages.h"
#include "files/objstore/request.h"

namespace tolvo::objstore {

// A listing ends with a failure rather than run on without end.
inline constexpr std::size_t kMaxListingPages = 10'000;
// A page of a thousand keys takes a few megabytes; a page far larger is no
// listing, and is refused before it is parsed.
inline constexpr std::uint64_t kListingPageLimit = 33'554'432;

struct BucketListing {
    std::vector<std::string> prefixes;
    std::vector<ListedObject> objects;
};

// The request URL of one page of the prefix's listing ("" lists the bucket
// root; any other prefix is listed as PREFIX + "/"), after the page token
// of the previous page when there is one; the SAS is added when sent.
std::string listing_url(const Bucket& bucket, std::string_view prefix, const std::string* token);

std::expected<BucketListing, std::string> list_prefix(const Bucket& bucket, std::string_view prefix);

}  // namespace tolvo::objstore
