// The program's own AI editor path for the browser tests: the real AI page
// commands (processing, the editor history file, the pending hand-off) with
// the maker's web service played by a TLS peer on 127.0.0.1 under its
// production host name. The account token lives in the shared settings store,
// as in the running program.
#pragma once

#include <memory>

#include "api/pending_editor_text.h"
#include "commands/dispatcher.h"
#include "common/result.h"
#include "config/settings_store.h"
#include "platform/host.h"

namespace velutrin::testing {

class AiBackEnd {
 public:
  // Starts the fake web service; `ready()` says whether it runs.
  AiBackEnd(platform::Host& host, config::SettingsStore& settings, api::PendingEditorText& pending);
  ~AiBackEnd();
  AiBackEnd(const AiBackEnd&) = delete;
  AiBackEnd& operator=(const AiBackEnd&) = delete;

  [[nodiscard]] bool ready() const;
  // The AI and account commands, and `e2e_ai_requests` / `e2e_ai_reply`.
  [[nodiscard]] Status add_commands(commands::Dispatcher& dispatcher);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace velutrin::testing
