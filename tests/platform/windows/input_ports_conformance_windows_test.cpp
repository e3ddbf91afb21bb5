// The input facilities' conformance suite on the real Windows session (under
// Wine in CI). The desktop is shared with every other program, so the suite's
// hooks look only at events with its own markers.
#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "input_ports_conformance.h"
#include "platform/threads.h"
#include "platform/windows/input_session.h"

namespace velutrin::platform::testing {
namespace {

using namespace std::chrono_literals;

bool running_under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class WindowsSession {
 public:
  InputPorts ports() { return session_.ports(); }
  Spawner& spawner() { return *spawner_; }
  // Real time: the first window-system call of a thread can take a while
  // under Wine, so the patience is generous.
  bool eventually(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  // Input is delivered within milliseconds; a quarter of a second is far
  // beyond it.
  void quiesce() { std::this_thread::sleep_for(250ms); }
  [[nodiscard]] std::optional<std::string> differs(Difference difference) const {
    if (!wine_) return std::nullopt;
    switch (difference) {
      case Difference::send_input_calls_interleave:
        return "Wine sends the events of one SendInput call one by one, so another thread's call can come between "
               "them; Windows inserts a call's events as one run";
      case Difference::hotkey_id_reregistration_replaces:
        return "Wine replaces the chord of an id registered again; Windows keeps the first chord as well until it "
               "is unregistered";
      case Difference::hotkey_norepeat_ignored:
        return "Wine ignores MOD_NOREPEAT and posts WM_HOTKEY for every repeat of a held key";
      case Difference::alt_release_is_plain_key_up:
        return "Wine shows the hooks the release of Alt as WM_KEYUP, decided after Alt is already up; Windows sends "
               "WM_SYSKEYUP";
      case Difference::no_alt_down_flag:
        return "Wine never sets LLKHF_ALTDOWN in a low-level hook's record";
      case Difference::right_shift_state_is_left:
        return "Wine records a pressed right Shift as VK_LSHIFT in the key state; Windows as VK_RSHIFT";
    }
    return std::nullopt;
  }

 private:
  windows::WindowsInputSession session_;
  std::unique_ptr<Spawner> spawner_ = make_system_spawner();
  bool wine_ = running_under_wine();
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(WindowsSession, InputPortsConformance, WindowsSession);

}  // namespace velutrin::platform::testing
