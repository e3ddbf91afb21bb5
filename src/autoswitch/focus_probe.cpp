/*
 * Finds the window and thread that receive the keys, then reads that thread's layout or describes
 * the foreground window. focus_target() does the lookup; follow() reuses its answer between keys,
 * and window_info() gathers the process details. The object keeps no state of its own: the caller
 * holds the FocusRecord and passes it back in.
 */
#include "autoswitch/focus_probe.h"

#include <algorithm>

#include "autoswitch/commit_decision.h"

namespace velutrin::autoswitch {
namespace {

// Changes A to Z only, so the bytes of non-ASCII letters in a UTF-8 path or title stay intact.
std::string ascii_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

}  // namespace

std::optional<FocusTarget> FocusProbe::focus_target() {
  const platform::Hwnd foreground = windows_.foreground_window();
  if (foreground == 0) return std::nullopt;
  const auto owner = windows_.window_thread_process(foreground);
  if (!owner || owner->thread == 0) return std::nullopt;
  if (const auto focus = windows_.gui_thread_focus(owner->thread); focus && *focus != 0) {
    // The focus window is asked for its own thread, which need not be the foreground window's. If
    // that fails, the foreground pair is used.
    if (const auto focus_owner = windows_.window_thread_process(*focus); focus_owner && focus_owner->thread != 0) {
      return FocusTarget{*focus, focus_owner->thread};
    }
  }
  return FocusTarget{foreground, owner->thread};
}

platform::Hkl FocusProbe::focus_layout() {
  const std::optional<FocusTarget> target = focus_target();
  return layouts_.get_keyboard_layout(target ? target->thread : 0);
}

Language FocusProbe::focus_layout_language() { return layout_language_of(focus_layout()); }

ForegroundWindowInfo FocusProbe::foreground_info() { return window_info(windows_.foreground_window()); }

FocusRecord FocusProbe::follow(const FocusRecord& known, bool target_stale) {
  FocusRecord record = known;
  const platform::Hwnd foreground = windows_.foreground_window();
  // A layout of 0 also marks a record not filled yet, so a default one gets its target looked up.
  if (foreground != known.foreground || known.layout == 0 || target_stale) {
    record.foreground = foreground;
    record.target = focus_target();
  }
  // Read on every call, because the user can switch layouts without leaving the window.
  record.layout = layouts_.get_keyboard_layout(record.target ? record.target->thread : 0);
  record.language = layout_language_of(record.layout);
  return record;
}

ForegroundWindowInfo FocusProbe::window_info(platform::Hwnd foreground) {
  ForegroundWindowInfo info;
  if (foreground == 0) return info;
  info.title = windows_.window_title(foreground);
  if (const auto owner = windows_.window_thread_process(foreground); owner && owner->process != 0) {
    if (auto path = windows_.process_image_path(owner->process)) {
      info.process_path = std::move(*path);
    } else {
      // Keeps the process identifiable when its path cannot be read, for example as "pid:1234".
      info.process_path = "pid:" + std::to_string(owner->process);
    }
    info.refuses_input = windows_.above_our_integrity(owner->process);
  }
  info.is_own = ascii_lower(info.process_path).find("velutrin.exe") != std::string::npos ||
                ascii_lower(info.title).find("velutrin") != std::string::npos;
  // Comes last because is_terminal_like() is given the record and needs the title and path filled
  // in.
  info.terminal_like = is_terminal_like(info);
  return info;
}

}  // namespace velutrin::autoswitch
