#include "clipboard_manager/url_cleanup.h"

#include <algorithm>
#include <array>
#include <vector>

#include "clipboard_manager/web_address.h"
#include "common/unicode.h"
#include "common/utf.h"

namespace velutrin::clipboard_manager {
namespace {

constexpr std::array<std::string_view, 15> kTrackingNames = {
    "taid",   "gclid",  "dclid",  "yclid",  "_hsmi",   "fbclid",  "gbraid",     "wbraid",
    "igshid", "mc_cid", "mc_eid", "_hsenc", "msclkid", "vero_id", "link_source"};

// A sentence with an address in it, or two addresses on two lines, would be
// read as one address whose query swallows the words: only a single token is
// ever rewritten.
bool is_single_token(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const char32_t code_point = decode_utf8(text, at);
    if (code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F) || unicode::is_white_space(code_point)) {
      return false;
    }
  }
  return true;
}

// The query without its tracking pairs; nothing when none was dropped or a
// kept pair is not UTF-8 (a legacy-encoded search is left as copied). The
// pairs that stay are kept byte for byte: writing them back through the form
// encoding would turn "?/route" into "?%2Froute=" and "q=40.7,-74.0" into
// "q=40.7%2C-74.0", which some sites read as another page. Empty pairs
// ("&&") carry nothing and go with the trackers.
std::optional<std::optional<std::string>> query_without_trackers(std::string_view query) {
  std::string kept;
  bool dropped = false;
  for (std::size_t start = 0; start <= query.size();) {
    const std::size_t end = std::min(query.find('&', start), query.size());
    const std::string_view segment = query.substr(start, end - start);
    start = end + 1;
    if (segment.empty()) continue;
    const std::vector<FormPair> pair = parse_form_query(segment);
    if (pair.size() == 1 && is_tracking_query_param(pair.front().name)) {
      dropped = true;
      continue;
    }
    for (const auto& [name, value] : pair) {
      if (!is_valid_utf8(name) || !is_valid_utf8(value)) return std::nullopt;
    }
    if (!kept.empty()) kept += '&';
    kept += segment;
  }
  if (!dropped) return std::nullopt;
  if (kept.empty()) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(kept)};
}

}  // namespace

bool is_tracking_query_param(std::string_view name) {
  if (name.empty()) return false;
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.starts_with("utm_")) return true;
  for (const auto tracking : kTrackingNames) {
    if (lower == tracking) return true;
  }
  return false;
}

std::optional<std::string> clean_clipboard_url(std::string_view text, UrlCleanupSwitches switches) {
  if (!switches.any() || !is_valid_utf8(text)) return std::nullopt;
  const std::string_view trimmed = unicode::trim(text);
  if (trimmed.empty() || !is_single_token(trimmed)) return std::nullopt;
  auto address = parse_web_address(trimmed);
  if (!address || !address->query) return std::nullopt;
  if (switches.trim_query) {
    address->query.reset();
  } else {
    auto query = query_without_trackers(*address->query);
    if (!query) return std::nullopt;
    address->query = std::move(*query);
  }
  const std::string serialized = serialize_web_address(*address);
  if (serialized == trimmed) return std::nullopt;
  const std::size_t leading = static_cast<std::size_t>(trimmed.data() - text.data());
  return std::string(text.substr(0, leading)) + serialized + std::string(text.substr(leading + trimmed.size()));
}

}  // namespace velutrin::clipboard_manager
