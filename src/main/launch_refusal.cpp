#include "main/launch_refusal.h"

#include <cstdio>
#include <string>

#include "localization/messages.h"
#include "main/startup.h"
#include "platform/single_instance.h"

namespace velutrin::app {

LaunchRefusalNotice decide_launch_refusal(std::string_view ui_language, bool asks_to_quit, std::string_view claim_error) {
  const bool quitting = claim_error.starts_with(platform::instance_quitting_text);
  // A Velutrin that is still starting or closing is no fault: the user is
  // asked to try again in a moment, and the details stay in the log.
  const bool busy = quitting || claim_error.starts_with(platform::instance_busy_text);
  LaunchRefusalNotice notice;
  if (asks_to_quit) {
    if (quitting) {
      // The tray's Exit starts such a launch beside its own quit: the
      // Velutrin it would have ended is ending.
      notice.log_line = "the running Velutrin is quitting already: " + std::string(claim_error);
      return notice;
    }
    notice.log_line = "failed to hand the quit request over: " + std::string(claim_error);
    notice.box_text = localization::format_quit_refused_message(ui_language, busy, claim_error);
  } else {
    notice.log_line = "failed to build the application: " + std::string(claim_error);
    notice.box_text = localization::format_launch_refused_message(ui_language, busy, claim_error);
  }
  notice.box_kind = busy ? platform::MessageBoxKind::warning : platform::MessageBoxKind::error;
  notice.exit_code = fatal_exit_code;
  return notice;
}

int tell_launch_refused(platform::Host* host, std::string_view product_name, const LaunchRefusalNotice& notice) {
  const std::string line = notice.log_line + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  if (host != nullptr && notice.box_text) (void)host->message_box(product_name, *notice.box_text, notice.box_kind);
  return notice.exit_code;
}

}  // namespace velutrin::app
