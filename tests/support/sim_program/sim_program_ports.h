// The simulated Windows session as the program's composition takes it: the
// input session whose threads run in the session's virtual time, and the
// session's clipboard as the platform hands the program one. Tests that
// build the program's services over the simulated session share these.
#pragma once

#include "api/usage_recorder.h"
#include "platform/input_session.h"
#include "platform/sim/sim_desktop.h"
#include "platform/system_clipboard.h"

namespace velutrin::testing {

class SimSystemClipboard final : public platform::SystemClipboard {
 public:
  explicit SimSystemClipboard(sim::SimDesktop& desktop) : desktop_(desktop) {}
  platform::Clipboard& clipboard() override { return desktop_; }
  platform::ClipboardWindowMessages& window_messages() override { return desktop_; }

 private:
  sim::SimDesktop& desktop_;
};

class SimSession final : public platform::InputSession {
 public:
  // `hooks_see_user_input`: false stands for the Linux program, whose hooks
  // are this simulated session's and never see the user's own keys.
  SimSession(sim::VirtualTime& time, sim::SimDesktop& desktop, bool hooks_see_user_input = true)
      : time_(time), desktop_(desktop), hooks_see_user_input_(hooks_see_user_input) {}
  platform::InputPorts ports() override { return desktop_.ports(); }
  Clock& clock() override { return time_; }
  Sleeper& sleeper() override { return time_; }
  Spawner& spawner() override { return time_; }
  [[nodiscard]] bool hooks_see_user_input() const override { return hooks_see_user_input_; }

 private:
  sim::VirtualTime& time_;
  sim::SimDesktop& desktop_;
  const bool hooks_see_user_input_;
};

// Usage statistics that go nowhere.
class NoUsage final : public api::UsageRecorder {
 public:
  void track_event(std::string_view) override {}
  void set_account(std::uint64_t, std::string_view) override {}
};

}  // namespace velutrin::testing
