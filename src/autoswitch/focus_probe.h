// Questions about the window the user types into: which window and thread
// have the keyboard focus, which layout that thread uses, and whether the
// foreground window is one of the program's own.
#pragma once

#include <optional>
#include <string>

#include "autoswitch/language.h"
#include "platform/keyboard_layouts.h"
#include "platform/window_system.h"

namespace velutrin::autoswitch {

struct FocusTarget {
  platform::Hwnd window{0};
  platform::ThreadId thread{0};
};

struct ForegroundWindowInfo {
  std::string title;
  std::string process_path;
  bool is_own{false};
  bool terminal_like{false};  // its program or title names a terminal (worked out once per window)
  bool refuses_input{false};  // an elevated program: the system drops the keys we inject into it
};

// What the engine keeps about the window the user types into, on the hook
// thread: rebuilt when the foreground window changes; per key only the
// layout of the focus thread is read again, one cheap call.
struct FocusRecord {
  platform::Hwnd foreground{0};
  std::optional<FocusTarget> target;
  platform::Hkl layout{0};
  Language language{Language::en};
};

class FocusProbe {
 public:
  FocusProbe(platform::WindowSystem& windows, platform::KeyboardLayouts& layouts)
      : windows_(windows), layouts_(layouts) {}

  // The focus window of the foreground thread, or the foreground window
  // itself when the thread's focus cannot be read; nothing without one.
  [[nodiscard]] std::optional<FocusTarget> focus_target();
  // The layout of the focus thread (the calling thread's without one).
  [[nodiscard]] platform::Hkl focus_layout();
  [[nodiscard]] Language focus_layout_language();
  [[nodiscard]] ForegroundWindowInfo foreground_info();
  // The details of one window, with the process queries they need.
  [[nodiscard]] ForegroundWindowInfo window_info(platform::Hwnd window);
  // `known` brought up to date: the same foreground window keeps its focus
  // target and only has its layout read again, unless `target_stale`.
  [[nodiscard]] FocusRecord follow(const FocusRecord& known, bool target_stale = false);
  [[nodiscard]] platform::Hwnd foreground_window() { return windows_.foreground_window(); }

 private:
  platform::WindowSystem& windows_;
  platform::KeyboardLayouts& layouts_;
};

[[nodiscard]] constexpr Language layout_language_of(platform::Hkl layout) {
  return platform::layout_language(layout) == 0x0419 ? Language::ru : Language::en;
}

}  // namespace velutrin::autoswitch
