#include "api/language_tool.h"

#include <algorithm>

#include "api/http_reason.h"
#include "api/reply_fields.h"
#include "api/text_cleanup.h"
#include "common/json_fields.h"
#include "common/utf.h"

namespace velutrin::api {

std::string form_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0x0F]);
    }
  }
  return out;
}

std::string language_tool_form(std::string_view text) {
  return "text=" + form_encode(text) + "&language=auto&enabledOnly=false";
}

Result<std::vector<LanguageToolMatch>> parse_language_tool_reply(std::string_view body) {
  auto document = parse_strict_json(body);
  if (!document) return fail(std::move(document.error()));
  if (!document->is_object()) return fail(expected_type_error("", "an object"));
  const Json* matches = json_member(*document, "matches");
  if (matches == nullptr) return fail("matches: missing");
  if (!matches->is_array()) return fail(expected_type_error("matches", "an array"));
  std::vector<LanguageToolMatch> result;
  std::size_t index = 0;
  for (const Json& item : *matches) {
    const std::string path = "matches[" + std::to_string(index++) + "]";
    if (!item.is_object()) return fail(expected_type_error(path, "an object"));
    LanguageToolMatch match;
    const Json* offset = json_member(item, "offset");
    const Json* length = json_member(item, "length");
    const Json* replacements = json_member(item, "replacements");
    if (offset == nullptr) return fail(path + ".offset: missing");
    if (length == nullptr) return fail(path + ".length: missing");
    if (replacements == nullptr) return fail(path + ".replacements: missing");
    if (auto read = read_json_field(*offset, path + ".offset", match.offset); !read) return fail(read.error());
    if (auto read = read_json_field(*length, path + ".length", match.length); !read) return fail(read.error());
    if (!replacements->is_array()) return fail(expected_type_error(path + ".replacements", "an array"));
    for (const Json& replacement : *replacements) {
      std::string value;
      if (!replacement.is_object()) return fail(expected_type_error(path + ".replacements", "objects"));
      if (auto read = read_required_text(replacement, "value", value); !read) {
        return fail(path + ".replacements." + read.error());
      }
      match.replacements.push_back(std::move(value));
    }
    result.push_back(std::move(match));
  }
  return result;
}

namespace {

bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string apply_language_tool_matches(std::string_view text, const std::vector<LanguageToolMatch>& matches) {
  std::vector<const LanguageToolMatch*> order;
  for (const auto& match : matches) order.push_back(&match);
  std::stable_sort(order.begin(), order.end(),
                   [](const LanguageToolMatch* a, const LanguageToolMatch* b) { return a->offset < b->offset; });
  // Work in UTF-16, where the offsets live; every range is checked against
  // the current copy, so overlapping matches never slice out of bounds.
  std::u16string copy = utf8_to_utf16(text);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const LanguageToolMatch& match = **it;
    if (match.replacements.empty()) continue;
    const std::uint64_t begin = match.offset;
    const std::uint64_t end = begin + match.length;
    if (end > copy.size()) continue;
    // A scalar value cannot be split: a bound inside a surrogate pair skips the match.
    if (begin < copy.size() && is_low_surrogate(copy[begin])) continue;
    if (end < copy.size() && is_low_surrogate(copy[end])) continue;
    copy.replace(begin, end - begin, utf8_to_utf16(match.replacements.front()));
  }
  return tidy_lines_whitespace(utf16_to_utf8(copy));
}

Result<std::vector<LanguageToolMatch>> request_language_tool_matches(const ServiceClient& client,
                                                                     std::string_view text) {
  auto reply = client.post_grammar_form(language_tool_form(text));
  if (!reply) return fail("LanguageTool request failed: " + reply.error());
  if (!reply->success_status()) return fail("LanguageTool returned error status: " + http_status_text(reply->status));
  if (reply->body_error) return fail("Failed to parse LanguageTool response: " + *reply->body_error);
  auto matches = parse_language_tool_reply(reply->body);
  if (!matches) return fail("Failed to parse LanguageTool response: " + matches.error());
  return matches;
}

}  // namespace velutrin::api
