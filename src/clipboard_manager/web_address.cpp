#include "clipboard_manager/web_address.h"

#include <array>
#include <cstdio>

#include "common/hex_digit.h"

namespace velutrin::clipboard_manager {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_slash(char c) { return c == '/' || c == '\\'; }

// The percent-encode sets of the standard, for the ASCII characters they add
// to the C0-control set (which also holds every byte above 0x7E).
constexpr std::string_view kQueryExtra = " \"#<>'";  // special schemes' query
constexpr std::string_view kFragmentExtra = " \"<>`";
constexpr std::string_view kPathExtra = " \"#<>?`{}";
constexpr std::string_view kUserinfoExtra = " \"#<>?`{}/:;=@[\\]^|";

void append_escape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[byte >> 4U]);
  out.push_back(kHex[byte & 0x0FU]);
}

std::string percent_encode(std::string_view text, std::string_view extra) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || extra.find(c) != std::string_view::npos) {
      append_escape(out, byte);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
        hex_digit_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// A number of an IPv4 part: decimal, octal with a leading 0, hex with 0x.
// Values past 2^32 are kept as "too large" rather than wrapped.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    const int digit = hex_digit_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = value * radix + static_cast<unsigned>(digit);
    if (value > (1ULL << 40U)) value = 1ULL << 40U;  // far past any valid part
  }
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool ends_in_a_number(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const unsigned spare_bytes = 5U - static_cast<unsigned>(numbers.size());
  if (numbers.back() >= (1ULL << (8U * spare_bytes))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8U * (3U - i));
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>((address >> 24U) & 0xFFU),
                static_cast<unsigned>((address >> 16U) & 0xFFU), static_cast<unsigned>((address >> 8U) & 0xFFU),
                static_cast<unsigned>(address & 0xFFU));
  return std::string(text);
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t at = 0;
  const auto c = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  if (c(at) == ':') {
    if (c(at + 1) != ':') return std::nullopt;
    at += 2;
    compress = ++piece;
  }
  while (at < input.size()) {
    if (piece == 8) return std::nullopt;
    if (c(at) == ':') {
      if (compress) return std::nullopt;
      ++at;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && hex_digit_value(c(at)) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_digit_value(c(at)));
      ++at;
      ++length;
    }
    if (c(at) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0 || piece > 6) return std::nullopt;
      at -= length;
      int numbers_seen = 0;
      while (at < input.size()) {
        if (numbers_seen > 0) {
          if (c(at) != '.' || numbers_seen >= 4) return std::nullopt;
          ++at;
        }
        if (!is_ascii_digit(c(at))) return std::nullopt;
        std::optional<unsigned> part;
        while (is_ascii_digit(c(at))) {
          const unsigned digit = static_cast<unsigned>(c(at) - '0');
          if (!part) {
            part = digit;
          } else if (*part == 0) {
            return std::nullopt;
          } else {
            part = *part * 10 + digit;
          }
          if (*part > 255) return std::nullopt;
          ++at;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (c(at) == ':') {
      ++at;
      if (at >= input.size()) return std::nullopt;
    } else if (at < input.size()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces becomes "::".
  std::optional<std::size_t> compress;
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t run = 0;
    while (i + run < 8 && address[i + run] == 0) ++run;
    if (run > best) {
      best = run;
      compress = i;
    }
    i += run == 0 ? 1 : run;
  }
  std::string out = "[";
  bool skipping_zeros = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (skipping_zeros && address[i] == 0) continue;
    skipping_zeros = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      skipping_zeros = true;
      continue;
    }
    char piece[8];
    std::snprintf(piece, sizeof piece, "%x", static_cast<unsigned>(address[i]));
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

constexpr std::string_view kForbiddenDomainPoints = " #%/:<>?@[\\]^|";

std::optional<std::string> parse_host(std::string_view input) {
  if (input.empty()) return std::nullopt;
  if (input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  std::string domain = percent_decode(input);
  for (char& c : domain) {
    // International names go through IDNA in browsers; the program does not
    // write them in the punycode form the user never typed.
    if (static_cast<unsigned char>(c) > 0x7F) return std::nullopt;
    c = ascii_lower(c);
  }
  for (const auto label : split(domain, '.')) {
    if (label.starts_with("xn--")) return std::nullopt;
  }
  if (domain.empty()) return std::nullopt;
  for (const char c : domain) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || kForbiddenDomainPoints.find(c) != std::string_view::npos) {
      return std::nullopt;
    }
  }
  if (ends_in_a_number(domain)) return parse_ipv4(domain);
  return domain;
}

bool is_single_dot(std::string_view segment) { return segment == "." || segment == "%2e" || segment == "%2E"; }

bool is_double_dot(std::string_view segment) {
  if (segment.size() != 2 && segment.size() != 4 && segment.size() != 6) return false;
  std::string lower;
  for (const char c : segment) lower.push_back(ascii_lower(c));
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

std::vector<std::string> parse_path(std::string_view text) {
  if (!text.empty() && is_slash(text.front())) text.remove_prefix(1);
  std::vector<std::string> path;
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < text.size() && !is_slash(text[end])) ++end;
    const std::string_view segment = text.substr(start, end - start);
    const bool last = end >= text.size();
    if (is_double_dot(segment)) {
      if (!path.empty()) path.pop_back();
      if (last) path.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) path.emplace_back();
    } else {
      path.push_back(percent_encode(segment, kPathExtra));
    }
    if (last) return path;
    start = end + 1;
  }
}

struct PortText {
  bool valid{false};
  std::optional<std::uint16_t> port;  // none for empty or the default
};

PortText parse_port(std::string_view text, std::string_view scheme) {
  PortText result{.valid = true, .port = std::nullopt};
  if (text.empty()) return result;
  std::uint32_t port = 0;
  for (const char c : text) {
    if (!is_ascii_digit(c)) return {};
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    if (port > 65535) return {};
  }
  const std::uint32_t default_port = scheme == "https" ? 443 : 80;
  if (port != default_port) result.port = static_cast<std::uint16_t>(port);
  return result;
}

}  // namespace

std::optional<WebAddress> parse_web_address(std::string_view text) {
  WebAddress address;
  if (text.empty() || !is_ascii_alpha(text.front())) return std::nullopt;
  std::size_t at = 0;
  while (at < text.size() && (is_ascii_alpha(text[at]) || is_ascii_digit(text[at]) || text[at] == '+' ||
                              text[at] == '-' || text[at] == '.')) {
    address.scheme.push_back(ascii_lower(text[at]));
    ++at;
  }
  if (at >= text.size() || text[at] != ':') return std::nullopt;
  if (address.scheme != "http" && address.scheme != "https") return std::nullopt;
  ++at;
  while (at < text.size() && is_slash(text[at])) ++at;

  const std::size_t authority_end = text.find_first_of("/\\?#", at);
  const std::string_view authority = text.substr(at, authority_end - at);
  at = authority_end == std::string_view::npos ? text.size() : authority_end;
  std::string_view host_and_port = authority;
  if (const std::size_t at_sign = authority.rfind('@'); at_sign != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at_sign);
    host_and_port = authority.substr(at_sign + 1);
    const std::size_t colon = userinfo.find(':');
    address.username = percent_encode(userinfo.substr(0, colon), kUserinfoExtra);
    if (colon != std::string_view::npos) address.password = percent_encode(userinfo.substr(colon + 1), kUserinfoExtra);
  }
  std::size_t port_colon = std::string_view::npos;
  bool in_brackets = false;
  for (std::size_t i = 0; i < host_and_port.size(); ++i) {
    if (host_and_port[i] == '[') in_brackets = true;
    if (host_and_port[i] == ']') in_brackets = false;
    if (host_and_port[i] == ':' && !in_brackets) {
      port_colon = i;
      break;
    }
  }
  const auto host = parse_host(host_and_port.substr(0, port_colon));
  if (!host) return std::nullopt;
  address.host = *host;
  if (port_colon != std::string_view::npos) {
    const PortText port = parse_port(host_and_port.substr(port_colon + 1), address.scheme);
    if (!port.valid) return std::nullopt;
    address.port = port.port;
  }

  const std::size_t path_end = text.find_first_of("?#", at);
  address.path = parse_path(text.substr(at, path_end - at));
  at = path_end == std::string_view::npos ? text.size() : path_end;
  if (at < text.size() && text[at] == '?') {
    const std::size_t query_end = text.find('#', at + 1);
    address.query = percent_encode(text.substr(at + 1, query_end - at - 1), kQueryExtra);
    at = query_end == std::string_view::npos ? text.size() : query_end;
  }
  if (at < text.size()) address.fragment = percent_encode(text.substr(at + 1), kFragmentExtra);
  return address;
}

std::string serialize_web_address(const WebAddress& address) {
  std::string out = address.scheme + "://";
  if (!address.username.empty() || !address.password.empty()) {
    out += address.username;
    if (!address.password.empty()) out += ":" + address.password;
    out += "@";
  }
  out += address.host;
  if (address.port) out += ":" + std::to_string(*address.port);
  for (const auto& segment : address.path) out += "/" + segment;
  if (address.query) out += "?" + *address.query;
  if (address.fragment) out += "#" + *address.fragment;
  return out;
}

std::vector<FormPair> parse_form_query(std::string_view query) {
  std::vector<FormPair> pairs;
  for (const auto sequence : split(query, '&')) {
    if (sequence.empty()) continue;
    const std::size_t equals = sequence.find('=');
    std::string name(sequence.substr(0, equals));
    std::string value(equals == std::string_view::npos ? std::string_view{} : sequence.substr(equals + 1));
    for (char& c : name) c = c == '+' ? ' ' : c;
    for (char& c : value) c = c == '+' ? ' ' : c;
    pairs.push_back({percent_decode(name), percent_decode(value)});
  }
  return pairs;
}

std::string serialize_form_query(const std::vector<FormPair>& pairs) {
  const auto encode = [](std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
      if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '*' || c == '-' || c == '.' || c == '_') {
        out.push_back(c);
      } else if (c == ' ') {
        out.push_back('+');
      } else {
        append_escape(out, static_cast<unsigned char>(c));
      }
    }
  };
  std::string out;
  for (const auto& pair : pairs) {
    if (!out.empty()) out.push_back('&');
    encode(out, pair.name);
    out.push_back('=');
    encode(out, pair.value);
  }
  return out;
}

}  // namespace velutrin::clipboard_manager
