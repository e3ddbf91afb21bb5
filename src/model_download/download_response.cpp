#include "model_download/download_response.h"

#include <charconv>


namespace velutrin::model_download {
namespace {

std::optional<std::uint64_t> parse_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view trimmed(std::string_view text) {
  const auto is_space = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && is_space(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && is_space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<ContentRange> parse_content_range(std::string_view text) {
  text = trimmed(text);
  constexpr std::string_view prefix = "bytes ";
  if (!text.starts_with(prefix)) return std::nullopt;
  text.remove_prefix(prefix.size());
  if (text.starts_with("*/")) return std::nullopt;
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view range = text.substr(0, slash);
  const auto dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto first = parse_u64(range.substr(0, dash));
  const auto last = parse_u64(range.substr(dash + 1));
  const auto total = parse_u64(text.substr(slash + 1));
  if (!first || !last || !total || *first > *last || *last >= *total) return std::nullopt;
  return ContentRange{*first, *last, *total};
}

std::optional<std::uint64_t> parse_unsatisfied_content_range(std::string_view text) {
  text = trimmed(text);
  constexpr std::string_view prefix = "bytes */";
  if (!text.starts_with(prefix)) return std::nullopt;
  return parse_u64(text.substr(prefix.size()));
}

std::optional<std::string> clean_header(const std::vector<platform::HttpHeader>& headers, std::string_view name) {
  auto value = platform::find_http_header(headers, name);
  if (!value) return std::nullopt;
  for (const char c : *value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return std::nullopt;
  }
  return value;
}

std::optional<std::uint64_t> content_length_header(const std::vector<platform::HttpHeader>& headers) {
  const auto value = clean_header(headers, "Content-Length");
  if (!value) return std::nullopt;
  return parse_u64(*value);
}

std::string http_status_text(int status) {
  std::string_view phrase;
  switch (status) {
    case 200: phrase = "OK"; break;
    case 201: phrase = "Created"; break;
    case 202: phrase = "Accepted"; break;
    case 203: phrase = "Non-Authoritative Information"; break;
    case 204: phrase = "No Content"; break;
    case 205: phrase = "Reset Content"; break;
    case 206: phrase = "Partial Content"; break;
    case 300: phrase = "Multiple Choices"; break;
    case 301: phrase = "Moved Permanently"; break;
    case 302: phrase = "Found"; break;
    case 303: phrase = "See Other"; break;
    case 304: phrase = "Not Modified"; break;
    case 307: phrase = "Temporary Redirect"; break;
    case 308: phrase = "Permanent Redirect"; break;
    case 400: phrase = "Bad Request"; break;
    case 401: phrase = "Unauthorized"; break;
    case 403: phrase = "Forbidden"; break;
    case 404: phrase = "Not Found"; break;
    case 405: phrase = "Method Not Allowed"; break;
    case 408: phrase = "Request Timeout"; break;
    case 410: phrase = "Gone"; break;
    case 416: phrase = "Range Not Satisfiable"; break;
    case 429: phrase = "Too Many Requests"; break;
    case 500: phrase = "Internal Server Error"; break;
    case 501: phrase = "Not Implemented"; break;
    case 502: phrase = "Bad Gateway"; break;
    case 503: phrase = "Service Unavailable"; break;
    case 504: phrase = "Gateway Timeout"; break;
    default: break;
  }
  std::string text = std::to_string(status);
  if (!phrase.empty()) text += " " + std::string(phrase);
  return text;
}

Result<DownloadPlan> classify_download_response(std::uint64_t existing, int status,
                                                const std::optional<std::string>& content_range,
                                                std::optional<std::uint64_t> content_length) {
  using Kind = DownloadPlan::Kind;
  const auto http_error = [status] { return fail("Failed to download model: HTTP " + http_status_text(status)); };
  const bool success = status >= 200 && status <= 299;
  if (existing == 0) {
    if (!success) return http_error();
    return DownloadPlan{Kind::fresh, content_length.value_or(0)};
  }
  if (status == 206) {
    const auto range = content_range ? parse_content_range(*content_range) : std::nullopt;
    const bool length_fits = !content_length || (range && *content_length == range->length());
    if (range && range->first == existing && length_fits) return DownloadPlan{Kind::resume, range->total};
    return DownloadPlan{Kind::restart, 0};
  }
  if (status == 416) {
    const auto total = content_range ? parse_unsatisfied_content_range(*content_range) : std::nullopt;
    if (total && *total == existing) return DownloadPlan{Kind::complete, existing};
    return DownloadPlan{Kind::restart, 0};
  }
  if (success) return DownloadPlan{Kind::restart, 0};
  return http_error();
}

}  // namespace velutrin::model_download
