// The private origin the embedded pages are served from, and what a host may
// do with an address a page asks for: serve it from the asset store, refuse
// it, or hand a web link to the user's browser.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace velutrin::platform {

// Whether `address` is on `origin` ("https://app.velutrin.invalid/"): the
// origin must be a prefix that ends at its own "/", so a host name that
// merely starts like ours ("...invalid.example") never passes.
inline bool is_on_page_origin(std::string_view address, std::string_view origin) {
  return !origin.empty() && origin.back() == '/' && address.starts_with(origin);
}

// The asset store path ("/index.html") of an address on `origin`, without
// its query and fragment; none for an address elsewhere or one that climbs
// out of the store ("..") or carries a backslash.
inline std::optional<std::string> asset_path_of(std::string_view address, std::string_view origin) {
  if (!is_on_page_origin(address, origin)) return std::nullopt;
  std::string_view rest = address.substr(origin.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.find('\\') != std::string_view::npos) return std::nullopt;
  for (std::size_t start = 0; start <= rest.size();) {
    const std::size_t end = std::min(rest.find('/', start), rest.size());
    if (rest.substr(start, end - start) == "..") return std::nullopt;
    start = end + 1;
  }
  return "/" + std::string(rest);
}

// Whether `address` is a plain web link that may be given to the user's
// browser as one argument: http or https with a host, and no blank, quote or
// control character that another program could read as a second argument.
inline bool is_external_web_link(std::string_view address) {
  constexpr std::size_t longest = 2048;
  if (address.size() > longest) return false;
  std::string_view rest;
  if (address.starts_with("https://")) rest = address.substr(8);
  else if (address.starts_with("http://")) rest = address.substr(7);
  else return false;
  if (rest.empty() || rest.front() == '/') return false;
  for (const char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '"' || c == '\'' || c == '\\' || c == '<' || c == '>' || c == '^' ||
        c == '`' || c == '|') {
      return false;
    }
  }
  return true;
}

}  // namespace velutrin::platform
