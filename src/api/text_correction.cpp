/*
 * Corrects a text through the AI service and falls back to the grammar service when that request
 * fails for a reason other than the account. Either result passes through
 * merge_correction_by_lines, which takes the wording from the correction and the line layout from
 * the source. A correction whose lines do not pair up with the source's is refused whole.
 * correct_text obtains the token first, so without one nothing is sent and no usage event is
 * recorded.
 */
#include "api/text_correction.h"

#include <vector>

#include "api/account_token.h"
#include "api/correction_instruction.h"
#include "api/language_tool.h"
#include "api/text_cleanup.h"
#include "common/json_write.h"
#include "common/unicode.h"
#include "common/utf.h"
#include "statistics/event_names.h"

namespace velutrin::api {

std::string correction_prompt(std::string_view text) {
  std::string prompt(kCorrectionInstruction);
  // The text travels as a JSON string, which keeps its quotes and line breaks apart from the
  // instruction: a"b is sent as {"text":"a\"b"}.
  prompt += "\n{\"text\":";
  append_json_string(prompt, text);
  prompt += "}";
  return prompt;
}

ApiRequest build_correction_request(std::string token, std::string_view text) {
  return build_ai_request(std::move(token), correction_prompt(text));
}

namespace {

// Shortens the caller's view in place and returns what was cut: "ab\n\r\n" leaves "ab" and returns
// "\n\r\n". Both views point into the caller's buffer.
std::string_view cut_trailing_breaks(std::string_view& text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  const std::string_view tail = text.substr(end);
  text = text.substr(0, end);
  return tail;
}

std::vector<std::string_view> split_lines(std::string_view body) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) {
      // The rest after the last "\n" is a line even when empty, so an empty body gives one line. A
      // "\r" stays at the end of its line.
      lines.push_back(body.substr(start));
      return lines;
    }
    lines.push_back(body.substr(start, end - start));
    start = end + 1;
  }
}

// The leading and the trailing whitespace of a line that is not blank.
std::pair<std::string_view, std::string_view> outer_whitespace(std::string_view line) {
  const std::string_view trimmed_end = unicode::trim_end(line);
  const std::string_view trimmed = unicode::trim(line);
  // The two differ by the leading whitespace alone: for "  ab " the lengths are 4 and 2, so the
  // lead is 2 characters and the trail starts at 4.
  const std::size_t lead = trimmed_end.size() - trimmed.size();
  return {line.substr(0, lead), line.substr(trimmed_end.size())};
}

}  // namespace

Result<std::string> merge_correction_by_lines(std::string_view source, std::string_view corrected) {
  const std::string_view tail = cut_trailing_breaks(source);
  // The correction's own final breaks are discarded, so an added or lost newline at the end does
  // not upset the line count. The source's are put back at the end.
  cut_trailing_breaks(corrected);
  const auto source_lines = split_lines(source);
  const auto corrected_lines = split_lines(corrected);
  // Lines are paired by position, so with unequal counts a correction could land on the wrong
  // line.
  if (source_lines.size() != corrected_lines.size()) {
    return fail("Correction changed the line structure; text was not replaced");
  }
  std::string out;
  for (std::size_t i = 0; i < source_lines.size(); ++i) {
    const std::string_view from = source_lines[i];
    const std::string_view to = corrected_lines[i];
    if (i > 0) out.push_back('\n');
    const bool from_blank = is_blank(from);
    const bool to_blank = is_blank(to);
    if (!from_blank && to_blank) return fail("Correction removed a line; text was not replaced");
    if (from_blank && !to_blank) return fail("Correction changed an empty line; text was not replaced");
    // Both lines are blank here, and the source's is kept with its exact spaces.
    if (from_blank) {
      out.append(from);
      continue;
    }
    const auto [lead, trail] = outer_whitespace(from);
    out.append(lead);
    out.append(unicode::trim(to));
    // For CRLF text the trail includes the "\r", so the source's line endings survive.
    out.append(trail);
  }
  out.append(tail);
  return out;
}

Result<std::string> TextCorrector::correct_text(std::string_view text) const {
  auto token = get_api_token(settings_);
  if (!token) return fail(std::move(token.error()));
  auto result = correct_with_token(std::move(*token), text);
  // The event reflects the final outcome: a correction by the fallback counts as a success, a
  // refused merge as a failure.
  usage_.track_event(result ? statistics::events::kAiCorrectionSuccess : statistics::events::kAiFailed);
  return result;
}

Result<std::string> TextCorrector::correct_with_token(std::string token, std::string_view text) const {
  auto answer = request_ai_answer(client_, build_correction_request(std::move(token), text));
  // An answer that fails the line check is final: the fallback is only for
  // failures of the request itself.
  if (answer) return merge_correction_by_lines(text, *answer);
  // An account error goes back to the caller unchanged, without asking the grammar service.
  if (is_account_error(answer.error())) return fail(std::move(answer.error()));
  auto matches = request_language_tool_matches(client_, text);
  if (!matches) return fail(std::move(matches.error()));
  // The matches are applied to the same `text` that was sent for checking, then held to the same
  // line rules as an AI answer.
  return merge_correction_by_lines(text, apply_language_tool_matches(text, *matches));
}

}  // namespace velutrin::api
