// The three small windows with no interface of their own: the capture orb
// shown while the program works on the user's input (dictation, an AI
// hotkey action), the start-up orb shown while the program starts, and the
// hidden bridge window whose page only loads. The orbs never take the
// keyboard focus: they are shown through the system's show-without-
// activation, so typing goes on in the application in front.
//
// Callable from any thread: windows are looked up and created through the
// host, and every visibility change is posted to the UI thread in order.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/window_placement.h"

namespace velutrin::shell {

// The builders' parameters.
[[nodiscard]] platform::WindowSpec indicator_window_spec(std::string_view label, std::string_view product_name);
[[nodiscard]] platform::WindowSpec launcher_bridge_window_spec(std::string_view product_name);

struct IndicatorPorts {
  // While a region capture runs: notes the window to show after it and
  // answers true.
  std::function<bool(std::string_view label)> note_window_opened_during_capture = [](std::string_view) {
    return false;
  };
  // The title of all three windows: the product name, never localized.
  std::string product_name{"Velutrin"};
};

class IndicatorWindows {
 public:
  IndicatorWindows(platform::Host& host, platform::NativeWindows& native, IndicatorPorts ports);

  // Creates the capture orb when missing, tells the pages "recording" and
  // shows it without activation.
  void show_capture_indicator();
  // Tells the pages "hidden" and hides an existing capture orb; creates
  // nothing. Dictation's own flags are dictation's to clear.
  void set_capture_indicator_state();
  void show_startup_indicator();
  // The command `startup_ui_ready`, and the program's own fallback once
  // set-up has ended: a start-up orb whose page never loaded does not stay
  // on top of the screen for the life of the process.
  void hide_startup_indicator();
  void precreate_capture_indicator();
  void precreate_startup_indicator();
  void create_launcher_bridge_window();
  // An indicator the window table already made gets the tool-window style.
  void prepare_capture_indicator();

 private:
  // True when the window exists or was created; logs `failure_log` + error.
  bool ensure(std::string_view label, std::string_view failure_log);
  void show_without_activation(std::string_view label, std::string_view failure_log);
  void post_show_no_activate(std::string label);
  void post_hide(std::string label);
  void hide_now(std::string_view label);

  platform::Host& host_;
  platform::NativeWindows& native_;
  IndicatorPorts ports_;
};

}  // namespace velutrin::shell
