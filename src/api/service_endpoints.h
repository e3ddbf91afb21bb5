// Where the program's network features go: the maker's web service (one
// address for every action), the grammar service's check address and the
// maker's web site (only used to build the addresses the browser opens).
// Production values come from the build's host names; tests keep them and
// route the host names to loopback peers.
#pragma once

#include <string>

#include "common/result.h"

namespace velutrin::api {

inline constexpr std::string_view kApiPath = "/api/1.0/";
inline constexpr std::string_view kGrammarCheckPath = "/v2/check";

struct ServiceEndpoints {
  std::string api_url;      // https://<service host>/api/1.0/
  std::string grammar_url;  // https://<grammar host>/v2/check
  std::string site_origin;  // https://<site host>, no trailing "/"
};

[[nodiscard]] ServiceEndpoints production_endpoints();

// The account token travels in request bodies, so every address is https.
// The site origin must end with its host: the browser allow-list compares
// prefixes, and origin + "/" is what pins the host.
[[nodiscard]] Status check_endpoints(const ServiceEndpoints& endpoints);

}  // namespace velutrin::api
