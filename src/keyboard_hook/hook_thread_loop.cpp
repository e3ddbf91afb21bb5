#include "keyboard_hook/hook_thread_loop.h"

#include <string>

#include "common/log.h"

namespace velutrin::keyboard_hook {

void run_hook_thread(platform::ThreadMessages& messages, HookThreadEnd& end,
                     std::atomic<platform::ThreadId>& thread_id, const HookThreadSteps& steps) {
  // A post to the published id must find a queue.
  messages.make_message_queue();
  thread_id.store(messages.current_thread_id());
  for (;;) {
    bool installed = false;
    while (!end.requested() && !(installed = steps.install())) {
      if (end.wait_for(kInstallRetryInterval)) break;
    }
    if (!installed) break;
    // An end asked for while the hook was being installed may have had its
    // message refused (a thread whose queue only the install made): the
    // flag is read again now that the queue exists. From here on a
    // request's message reaches the loop.
    if (end.requested()) {
      steps.unhook();
      break;
    }
    bool reinstall = false;
    platform::ThreadMessage message;
    for (;;) {
      const int got = messages.get_message(message);
      if (got <= 0 || message.message == kEndHookThreadMessage) break;
      if (message.message == kReinstallHookMessage) {
        log_line(std::string(steps.kind) + " hook reinstall requested");
        reinstall = true;
        break;
      }
      if (message.message == kAfterCallbackMessage) {
        if (steps.after_callback) steps.after_callback();
        continue;
      }
      messages.dispatch_message(message);
    }
    steps.unhook();
    if (!reinstall) break;
  }
  thread_id.store(0);
}

}  // namespace velutrin::keyboard_hook
