// The three requests the adapter makes: the containers of a database, one
// page of a container's documents, and a query for a document by its id.
// Ids travel percent-encoded as path segments of the URL, and unescaped in
// the resource link that is signed, as the service reads them.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "stores/cosmos/request.h"
#include "stores/cosmos/target.h"

namespace tolvo::cosmos {

// The id as one path segment; "", "." and ".." name no resource of their own.
std::expected<std::string, CosmosError> path_segment(std::string_view id);

std::expected<CosmosCall, CosmosError> containers_call(std::string_view database);
std::expected<CosmosCall, CosmosError> documents_call(std::string_view database, std::string_view container);
// A cross-partition query for the documents whose id is that text, the text
// bound as the query's parameter.
std::expected<CosmosCall, CosmosError> id_query_call(std::string_view database, std::string_view container,
                                                     std::string_view id);

}  // namespace tolvo::cosmos
