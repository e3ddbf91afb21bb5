// The AI editor's two requests: a fixed action or a free instruction over
// the user's text, answered with the cleaned AI answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "api/service_client.h"
#include "api/usage_recorder.h"
#include "common/result.h"
#include "config/settings_store.h"

namespace velutrin::api {

class EditorActions {
 public:
  EditorActions(const ServiceClient& client, const config::SettingsStore& settings, UsageRecorder& usage)
      : client_(client), settings_(settings), usage_(usage) {}

  // Without a token: the account-required message, nothing sent, nothing
  // recorded. Otherwise one usage event per request.
  [[nodiscard]] Result<std::string> process_editor_text(std::uint32_t action_index, std::string_view language,
                                                        std::string_view text) const;
  [[nodiscard]] Result<std::string> process_editor_custom_text(std::string_view language, std::string_view text,
                                                               std::string_view instruction) const;

 private:
  template <class Build>
  [[nodiscard]] Result<std::string> run(const Build& build) const;

  const ServiceClient& client_;
  const config::SettingsStore& settings_;
  UsageRecorder& usage_;
};

}  // namespace velutrin::api
