// The program's windows that Esc closes, as the keyboard hook sees them: the
// clipboard history, the screenshot editor and the region-capture overlay.
// The hook must not wait for the UI thread, so the UI thread publishes what
// the hook asks (each window's native handle and whether it has the focus)
// from the host's focus events, and whatever Esc does is handed back to the
// UI thread.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string_view>

#include "keyboard_hook/hook_neighbours.h"
#include "platform/host.h"

namespace velutrin::app {

struct ProgramWindowActions {
  std::function<void()> reset_screenshot_editor_session;
  std::function<void()> cancel_region_capture;
};

class ProgramWindowsForHook final : public keyboard_hook::ProgramWindows {
 public:
  ProgramWindowsForHook(platform::Host& host, ProgramWindowActions actions)
      : host_(host), actions_(std::move(actions)) {}

  // UI thread, from the host's focus events. A window that has the focus is
  // visible; the history hides itself when it loses it.
  void note_focus(std::string_view label, bool focused);

  // Any thread; never waits.
  [[nodiscard]] std::optional<keyboard_hook::PublishedWindow> find(std::string_view label) const override;
  void hide(std::string_view label) override;
  void reset_screenshot_editor_session() override;
  void cancel_region_capture() override;

 private:
  struct Published {
    std::atomic<platform::Hwnd> hwnd{0};
    std::atomic<bool> focused{false};
  };
  [[nodiscard]] const Published* slot(std::string_view label) const;
  [[nodiscard]] Published* slot(std::string_view label);

  platform::Host& host_;
  ProgramWindowActions actions_;
  // history, screenshot_editor, screenshot_overlay
  std::array<Published, 3> windows_;
};

// The hook's window neighbour before the program's windows exist: passive
// until they are attached, then theirs. Attached once, before the hook
// thread starts or from any thread later.
class ProgramWindowsSlot final : public keyboard_hook::ProgramWindows {
 public:
  explicit ProgramWindowsSlot(keyboard_hook::ProgramWindows& passive) : passive_(passive) {}
  void use(keyboard_hook::ProgramWindows* windows) { target_.store(windows); }
  [[nodiscard]] std::optional<keyboard_hook::PublishedWindow> find(std::string_view label) const override {
    return current().find(label);
  }
  void hide(std::string_view label) override { current().hide(label); }
  void reset_screenshot_editor_session() override { current().reset_screenshot_editor_session(); }
  void cancel_region_capture() override { current().cancel_region_capture(); }

 private:
  [[nodiscard]] keyboard_hook::ProgramWindows& current() const {
    keyboard_hook::ProgramWindows* const windows = target_.load();
    return windows != nullptr ? *windows : passive_;
  }
  keyboard_hook::ProgramWindows& passive_;
  std::atomic<keyboard_hook::ProgramWindows*> target_{nullptr};
};

}  // namespace velutrin::app
