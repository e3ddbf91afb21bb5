#include "api/editor_actions.h"

#include "api/account_token.h"
#include "api/ai_request.h"
#include "api/editor_prompts.h"
#include "statistics/event_names.h"

namespace velutrin::api {

template <class Build>
Result<std::string> EditorActions::run(const Build& build) const {
  auto token = get_api_token(settings_);
  if (!token) return fail(std::move(token.error()));
  auto answer = request_ai_answer(client_, build(std::move(*token)));
  usage_.track_event(answer ? statistics::events::kAiEditorSuccess : statistics::events::kAiFailed);
  return answer;
}

Result<std::string> EditorActions::process_editor_text(std::uint32_t action_index, std::string_view language,
                                                       std::string_view text) const {
  return run([&](std::string token) { return build_editor_action_request(std::move(token), action_index, language, text); });
}

Result<std::string> EditorActions::process_editor_custom_text(std::string_view language, std::string_view text,
                                                              std::string_view instruction) const {
  return run([&](std::string token) {
    return build_custom_instruction_request(std::move(token), language, text, instruction);
  });
}

}  // namespace velutrin::api
