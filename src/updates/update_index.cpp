/*
 * Asks the update mirrors in order which release is newest and checks the form of their answers.
 * check_update_mirrors builds the URL, sends the request and hands status and body to
 * parse_index_answer. The first mirror that gives a usable answer decides, and failures are
 * collected into one error text.
 */
#include "updates/update_index.h"

#include "api/http_reason.h"
#include "common/base64.h"
#include "common/json_fields.h"
#include "common/strict_json.h"
#include "updates/version_triple.h"

namespace velutrin::updates {

std::string update_index_url(std::string_view host, const IndexQuery& query) {
  // The values are build constants made only of digits, letters, '.' and
  // '_', so they need no percent-encoding.
  return "https://" + std::string(host) + "/api/updates/index.php?current_version=" + query.current_version +
         "&target=" + query.target + "&arch=" + query.arch;
}

Result<IndexAnswer> parse_index_answer(int status, std::string_view body, std::string_view running_version) {
  if (status == 204) return IndexAnswer{};
  if (status != 200) return fail("index request failed with status: " + api::http_status_text(status));
  // Bounded before parsing, so an oversized body never reaches the JSON parser.
  if (body.size() > kMaxIndexBytes) return fail("index answer is too large");
  const auto parsed = parse_strict_json(body);
  if (!parsed) return fail("index answer is not valid JSON: " + parsed.error());
  if (!parsed->is_object()) return fail("index answer is not an object");
  for (const auto& [key, value] : parsed->items()) {
    // Together with the loop below, which requires all three keys, this accepts no object with a
    // key more or less.
    if (key != "version" && key != "url" && key != "signature") return fail("index answer has an unknown key");
  }
  UpdateRelease release;
  for (const auto& [key, target] : {std::pair{"version", &release.version}, std::pair{"url", &release.url},
                                    std::pair{"signature", &release.signature}}) {
    const auto field = parsed->find(key);
    if (field == parsed->end()) return fail(std::string("index answer has no ") + key);
    auto text = read_json_text(*field, key);
    if (!text) return std::unexpected(std::move(text.error()));
    *target = std::move(*text);
  }
  // Checked before the comparison below, so a malformed version is an error of this mirror and not
  // taken for "no update".
  if (!parse_version_triple(release.version)) return fail("index answer has a malformed version");
  auto signature = decode_base64(release.signature);
  if (!signature) return fail("index answer has a malformed signature");
  // From here on the field holds the decoded signature file, the form verify_minisign takes.
  release.signature = std::move(*signature);
  // An index naming 1.1.7 to a running 1.1.7, or an older release, gives the same empty answer as
  // a 204.
  if (!is_newer_version(release.version, running_version)) return IndexAnswer{};
  return IndexAnswer{std::move(release)};
}

Result<IndexAnswer> check_update_mirrors(platform::HttpClient& http, const std::vector<std::string>& hosts,
                                         const IndexQuery& query) {
  std::string failures;
  for (const auto& host : hosts) {
    platform::HttpRequest request;
    request.url = update_index_url(host, query);
    request.headers.push_back({"Accept", "application/json"});
    auto answer = http.send(request);
    Result<IndexAnswer> result = answer ? parse_index_answer(answer->head.status, answer->body, query.current_version)
                                        : Result<IndexAnswer>(std::unexpected(std::move(answer.error())));
    // Tests for success, not for a release: an empty answer from the first mirror also returns
    // here, and the second is not asked.
    if (result) return result;
    if (!failures.empty()) failures += "; ";
    failures += host + ": " + result.error();
  }
  return fail("Update check failed on all mirrors: " + failures);
}

}  // namespace velutrin::updates
