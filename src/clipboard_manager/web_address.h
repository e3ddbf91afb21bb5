// An absolute http or https address, parsed and written back as browsers do
// (the WHATWG URL Standard for its special schemes), and the form encoding of
// its query. Only what the clipboard's address clean-up needs: no relative
// addresses, no other schemes, no international host names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velutrin::clipboard_manager {

struct WebAddress {
  std::string scheme;  // "http" or "https"
  std::string username;
  std::string password;
  std::string host;  // serialised: lower-case name, dotted IPv4 or [IPv6]
  std::optional<std::uint16_t> port;  // none for the scheme's default
  std::vector<std::string> path;
  std::optional<std::string> query;  // without "?"; empty is a query
  std::optional<std::string> fragment;
};

// Nothing when `text` is not an absolute http(s) address, or has a host this
// parser leaves to others (non-ASCII or "xn--" labels). `text` must already
// be free of white space and control characters.
[[nodiscard]] std::optional<WebAddress> parse_web_address(std::string_view text);
[[nodiscard]] std::string serialize_web_address(const WebAddress& address);

struct FormPair {
  std::string name;  // decoded bytes
  std::string value;
};

// application/x-www-form-urlencoded: "&"-separated pairs, "+" is a space,
// percent-escapes decoded to bytes (which need not be UTF-8).
[[nodiscard]] std::vector<FormPair> parse_form_query(std::string_view query);
[[nodiscard]] std::string serialize_form_query(const std::vector<FormPair>& pairs);

}  // namespace velutrin::clipboard_manager
