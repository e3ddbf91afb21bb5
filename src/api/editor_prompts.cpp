#include "api/editor_prompts.h"

#include <array>

#include "common/unicode.h"

namespace velutrin::api {

std::string_view editor_action_template(std::uint32_t action_index) {
  static constexpr std::array<std::string_view, 8> templates = {
      "Fix typos/grammar in {language}. Keep line breaks. End with punctuation. No em dash. Text:\n{text}",
      "Polish style in {language}. Keep line breaks. End with punctuation. No em dash. Text:\n{text}",
      "Translate to {language}. Keep line breaks. End with punctuation. No em dash. Text:\n{text}",
      "Shorten in {language}. Keep meaning and line breaks. End with punctuation. No em dash. Text:\n{text}",
      "Expand in {language}. Keep meaning and line breaks. End with punctuation. No em dash. Text:\n{text}",
      "Write concise titles in {language}. One per line. No em dash. Text:\n{text}",
      "Explain this text clearly in {language}. Keep it practical and concise. No em dash. Text:\n{text}",
      "Rewrite this text in simpler {language}. Keep the meaning, use plain words, and keep line breaks when "
      "useful. No em dash. Text:\n{text}",
  };
  return action_index < templates.size() ? templates[action_index] : templates[0];
}

const std::string_view kCustomInstructionTemplate =
    "Follow this user instruction in {language}. Return only the final text. Keep line breaks when useful. No em "
    "dash.\nInstruction:\n{instruction}\n\nText:\n{text}";

std::string fill_template(std::string_view pattern, const std::map<std::string_view, std::string_view>& values) {
  std::string out;
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const std::size_t open = pattern.find('{', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = pattern.find('}', open);
    if (close == std::string_view::npos) break;
    const auto found = values.find(pattern.substr(open + 1, close - open - 1));
    out.append(pattern.substr(pos, open - pos));
    if (found == values.end()) {
      out.push_back('{');
      pos = open + 1;
      continue;
    }
    out.append(found->second);
    pos = close + 1;
  }
  out.append(pattern.substr(pos));
  return out;
}

ApiRequest build_editor_action_request(std::string token, std::uint32_t action_index, std::string_view language,
                                       std::string_view text) {
  return build_ai_request(std::move(token), fill_template(editor_action_template(action_index),
                                                          {{"language", language}, {"text", unicode::trim(text)}}));
}

ApiRequest build_custom_instruction_request(std::string token, std::string_view language, std::string_view text,
                                            std::string_view instruction) {
  return build_ai_request(std::move(token),
                          fill_template(kCustomInstructionTemplate, {{"language", language},
                                                                     {"text", unicode::trim(text)},
                                                                     {"instruction", unicode::trim(instruction)}}));
}

}  // namespace velutrin::api
