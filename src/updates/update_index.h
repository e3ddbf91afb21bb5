// The maker's update index, asked on the mirrors in turn.
//
// GET https://<mirror>/api/updates/index.php?current_version=<v>&target=<t>&arch=<a>
// answers 204 when there is nothing newer, or 200 with the JSON object
// {"version":"x.y.z","url":"https://<mirror>/download/file.php?...",
//  "signature":"<base64 of the .minisig file>"}. Only a version strictly
// newer than the running one counts as an update; anything else (another
// status, malformed or oversized JSON, unknown keys) is an error of that mirror.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/http.h"

namespace velutrin::updates {

inline constexpr std::size_t kMaxIndexBytes = 16 * 1024;

struct UpdateRelease {
  std::string version;
  std::string url;
  std::string signature;  // the .minisig file text
};

// Nothing: no update.
using IndexAnswer = std::optional<UpdateRelease>;

struct IndexQuery {
  std::string current_version;  // "1.1.7"
  std::string target;           // "windows"
  std::string arch;             // "x86_64"
};

[[nodiscard]] std::string update_index_url(std::string_view host, const IndexQuery& query);

// Reads one mirror's answer.
[[nodiscard]] Result<IndexAnswer> parse_index_answer(int status, std::string_view body,
                                                     std::string_view running_version);

// Mirror 1, then mirror 2 only when mirror 1 failed; a "no update" answer
// also ends the search. Error: "Update check failed on all mirrors: h1: ...; h2: ...".
[[nodiscard]] Result<IndexAnswer> check_update_mirrors(platform::HttpClient& http,
                                                       const std::vector<std::string>& hosts,
                                                       const IndexQuery& query);

}  // namespace velutrin::updates
