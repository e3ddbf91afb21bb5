// The program's windows by label: the opener, the page windows and their
// creation parameters, the show-and-focus step, retitling and the hand-offs
// of text and tabs into pages that may still be loading.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/editor_hand_off.h"
#include "common/result.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "common/take_once_text.h"
#include "platform/host.h"
#include "platform/window_placement.h"
#include "shell/shell_ports.h"

namespace velutrin::shell {

// True from start until the first window opener or capture start clears it;
// it never becomes true again.
class StartHiddenFlag {
 public:
  void clear() { pending_.store(false, std::memory_order_relaxed); }
  [[nodiscard]] bool pending() const { return pending_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> pending_{true};
};

// A text store that is taken (read and emptied) in one step.
using HandOff = TakeOnceText;

// The parameters a window is created with when an opener finds it missing.
platform::WindowSpec page_window_spec(std::string_view label, std::string_view ui_language);

class WindowShell {
 public:
  WindowShell(platform::Host& host, platform::NativeWindows& native, Sleeper& sleeper, Spawner& spawner,
              ShellPorts ports);
  // Stops and joins a pending editor placement retry.
  ~WindowShell();
  WindowShell(const WindowShell&) = delete;
  WindowShell& operator=(const WindowShell&) = delete;

  // Opens a window by label: creates it or shows, unminimises and focuses it.
  // Blocking; meant for worker threads.
  Status open_window_by_label(std::string_view label);

  Status show_main_window();
  Status show_settings_window();
  Status show_help_window(std::string_view label);
  Status show_onboarding_window();
  Status show_update_notice_window();
  Status show_voice_install_notice_window();

  // Hands the show task to the UI thread and does not wait; the error only
  // says the hand-over failed.
  Status show_and_focus_window(std::string_view label);

  // The screenshot editor is kept above other programs. A window of ours
  // that the user opens while it is up joins it there, so that it comes out
  // in front of the editor; once the editor has gone, those windows are
  // ordinary windows again. Callable from any thread.
  void lower_windows_raised_above_screenshot_editor();

  // The Alt+Y shortcut's two ends: the editor comes up with the selection,
  // or with why none came (a failure left unseen in a hidden window would
  // make the shortcut look dead).
  void open_text_in_editor(std::string text);
  void open_failure_in_editor(std::string error);
  void retitle_app_windows();
  void hide_all_app_windows();

  // The window events' rules: a close request hides the program's windows
  // and does the closing work the page's own close button does (the
  // settings cancel their recordings, the screenshot editor ends its
  // session, the overlay cancels its capture); a lost focus puts the history
  // away and ends a shortcut recording in the settings. UI thread.
  platform::CloseDecision on_window_event(const platform::WindowEvent& event);

  // Commands of the shell that run on the UI thread.
  Status hide_app_window(std::string_view label);
  Status minimize_app_window(std::string_view label);
  // Places the editor on its monitor; when the window is not placeable yet,
  // a worker tries again a few times (one worker at a time, owned and
  // joined).
  Status position_editor_window();

  [[nodiscard]] StartHiddenFlag& start_hidden() { return start_hidden_; }
  [[nodiscard]] HandOff& pending_settings_tab() { return pending_settings_tab_; }
  [[nodiscard]] EditorHandOff& editor_hand_off() { return editor_hand_off_; }
  [[nodiscard]] platform::Host& host() { return host_; }
  [[nodiscard]] platform::NativeWindows& native() { return native_; }

 private:
  Status create(std::string_view label);
  void place_editor_with_retries();
  void show_editor_for_hand_off();
  void retry_editor_placement();
  // Waits before the next attempt; true when the shell is ending.
  bool wait_or_end(Millis duration);
  std::string title_for(std::string_view label);
  // UI thread: keeps `label` above other programs while the editor is up.
  void keep_in_front_of_screenshot_editor(const std::string& label);

  platform::Host& host_;
  platform::NativeWindows& native_;
  Sleeper& sleeper_;
  Spawner& spawner_;
  ShellPorts ports_;
  StartHiddenFlag start_hidden_;
  HandOff pending_settings_tab_;
  EditorHandOff editor_hand_off_;
  // The editor placement's retry worker.
  std::mutex placement_mutex_;  // guards placement_retry_
  Thread placement_retry_;
  std::atomic<bool> placement_retrying_{false};
  std::atomic<bool> ending_{false};
  std::unique_ptr<WakeSignal> placement_wake_;
  // Windows raised above other programs for the screenshot editor; touched
  // on the UI thread only.
  std::set<std::string> raised_above_editor_;
};

}  // namespace velutrin::shell
