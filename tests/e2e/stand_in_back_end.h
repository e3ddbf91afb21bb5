// What the browser tests' back end needs from parts of the program that do
// not exist yet: the indicator windows' builders with the body of
// `startup_ui_ready`, dictation's `get_voice_status`, and the settings
// command `get_app_config`. Each command is added only when the dispatcher
// has no command of that name, so the real one takes over as soon as it is
// registered. Test binaries only.
#pragma once

#include <mutex>

#include "commands/dispatcher.h"
#include "common/result.h"
#include "platform/host.h"

namespace velutrin::testing {

// Dictation's three status flags as a test sets them; every other member of
// the status reads as "no model, nothing running".
class ScriptedVoiceStatus {
 public:
  struct Flags {
    bool starting{false};
    bool recording{false};
    bool transcribing{false};
  };
  void set(Flags flags);
  [[nodiscard]] commands::Json status_record() const;

 private:
  mutable std::mutex mutex_;
  Flags flags_;
};

// Creates the two windows that set-up's indicator builders create: the
// start-up indicator, shown without the focus as at the start of set-up, and
// the hidden 1 x 1 launcher bridge.
Status create_indicator_windows(platform::Host& host);

// The commands above that the dispatcher does not have yet.
Status add_stand_in_commands(commands::Dispatcher& dispatcher, platform::Host& host,
                             const ScriptedVoiceStatus& voice);

}  // namespace velutrin::testing
