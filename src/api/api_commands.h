// The page commands of AI correction, the correction status, sign-in, the
// account profile and the AI editor.
#pragma once

#include "api/account_profile.h"
#include "api/correction_status.h"
#include "api/editor_actions.h"
#include "api/editor_history.h"
#include "api/page_events.h"
#include "api/pending_editor_text.h"
#include "api/site_sign_in.h"
#include "api/text_correction.h"
#include "commands/dispatcher.h"

namespace velutrin::api {

struct ApiCommandServices {
  const TextCorrector& corrector;
  const CorrectionStatusBoard& status;
  const SiteSignIn& sign_in;
  const AccountProfiles& profiles;
  const EditorActions& editor;
  EditorHistory& history;
  PendingEditorText& pending_editor_text;
  PageEventSink emit;
};

// call_api_command, get_correction_status, login_with_velutrin_site,
// open_external_url, get_velutrin_account_profile, process_editor_text,
// process_editor_custom_text, get_editor_history, append_editor_history,
// take_pending_editor_text, take_pending_editor_failure.
[[nodiscard]] Status register_api_commands(commands::Dispatcher& dispatcher, ApiCommandServices services);

}  // namespace velutrin::api
