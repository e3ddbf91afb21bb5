// The AI editor's prompts: one template per action and one for a free
// instruction, filled in one pass so a user's text that contains a
// placeholder stays literal.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "api/ai_request.h"

namespace velutrin::api {

// The template of action 0..7; the template of 0 for any other index.
[[nodiscard]] std::string_view editor_action_template(std::uint32_t action_index);
extern const std::string_view kCustomInstructionTemplate;

// Replaces each "{name}" of `values` found in `pattern`, left to right, in
// one pass: inserted values are never scanned again.
[[nodiscard]] std::string fill_template(std::string_view pattern,
                                        const std::map<std::string_view, std::string_view>& values);

// {language} verbatim, {text} trimmed.
[[nodiscard]] ApiRequest build_editor_action_request(std::string token, std::uint32_t action_index,
                                                     std::string_view language, std::string_view text);
// {language} verbatim, {text} and {instruction} trimmed.
[[nodiscard]] ApiRequest build_custom_instruction_request(std::string token, std::string_view language,
                                                          std::string_view text, std::string_view instruction);

}  // namespace velutrin::api
