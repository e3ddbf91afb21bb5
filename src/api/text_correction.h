// Correcting one text: the web service with the built-in instruction, its
// answer accepted only when it keeps the text's lines, and the grammar
// service when the web service fails for a reason other than the account.
#pragma once

#include <string>
#include <string_view>

#include "api/ai_request.h"
#include "api/service_client.h"
#include "api/usage_recorder.h"
#include "common/result.h"
#include "config/settings_store.h"

namespace velutrin::api {

// The instruction, "\n", then {"text":<text>} in compact JSON.
[[nodiscard]] std::string correction_prompt(std::string_view text);
[[nodiscard]] ApiRequest build_correction_request(std::string token, std::string_view text);

// `corrected` line by line over `source`: the same number of lines, no line
// emptied or filled, each line rebuilt from the source's own outer
// whitespace around the trimmed corrected line, the source's final line
// breaks kept.
[[nodiscard]] Result<std::string> merge_correction_by_lines(std::string_view source, std::string_view corrected);

class TextCorrector {
 public:
  // The references must outlive the corrector.
  TextCorrector(const ServiceClient& client, const config::SettingsStore& settings, UsageRecorder& usage)
      : client_(client), settings_(settings), usage_(usage) {}

  // The corrected text (possibly equal to `text`) or an error text. Records
  // one usage event per run that had a token.
  [[nodiscard]] Result<std::string> correct_text(std::string_view text) const;

 private:
  [[nodiscard]] Result<std::string> correct_with_token(std::string token, std::string_view text) const;

  const ServiceClient& client_;
  const config::SettingsStore& settings_;
  UsageRecorder& usage_;
};

}  // namespace velutrin::api
