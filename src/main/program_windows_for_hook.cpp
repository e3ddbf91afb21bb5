/*
 * Carries window state from the UI thread to the keyboard hook, and the hook's requests back.
 * Focus events reach note_focus, which fills one slot of atomics per known label; find reads that
 * slot without calling the host. The other overrides hand their work to host_.run_on_ui.
 */
#include "main/program_windows_for_hook.h"

#include <string>
#include <utility>

#include "shell/window_labels.h"

namespace velutrin::app {
namespace {

// A label's position here is its index in windows_, so both arrays must keep the same length.
constexpr std::array<std::string_view, 3> kLabels{shell::labels::history, shell::labels::screenshot_editor,
                                                  shell::labels::screenshot_overlay};

}  // namespace

const ProgramWindowsForHook::Published* ProgramWindowsForHook::slot(std::string_view label) const {
  for (std::size_t i = 0; i < kLabels.size(); ++i) {
    if (kLabels[i] == label) return &windows_[i];
  }
  return nullptr;
}

ProgramWindowsForHook::Published* ProgramWindowsForHook::slot(std::string_view label) {
  // The cast only removes the const that as_const added, since this object is non-const here.
  return const_cast<Published*>(std::as_const(*this).slot(label));
}

void ProgramWindowsForHook::note_focus(std::string_view label, bool focused) {
  Published* window = slot(label);
  if (window == nullptr) return;
  if (focused) {
    // On the UI thread the handle is answered at once.
    if (const auto handle = host_.native_handle(label); handle && handle->kind != platform::NativeHandle::Kind::none) {
      window->hwnd.store(static_cast<platform::Hwnd>(handle->value));
    }
  }
  // Losing focus leaves the stored handle in place, so find still returns the window, with focused
  // false.
  window->focused.store(focused);
}

std::optional<keyboard_hook::PublishedWindow> ProgramWindowsForHook::find(std::string_view label) const {
  const Published* window = slot(label);
  if (window == nullptr) return std::nullopt;
  const platform::Hwnd hwnd = window->hwnd.load();
  const bool focused = window->focused.load();
  // Zero and unfocused means nothing has been published yet; a focused window without a handle is
  // still reported.
  if (hwnd == 0 && !focused) return std::nullopt;
  return keyboard_hook::PublishedWindow{hwnd, focused};
}

void ProgramWindowsForHook::hide(std::string_view label) {
  Published* window = slot(label);
  // The task owns a copy of the label, as the caller's view may be gone when it runs.
  if (window == nullptr) return;
  // Hidden now as far as the next Esc is concerned.
  window->focused.store(false);
  (void)host_.run_on_ui([&host = host_, name = std::string(label)] { (void)host.hide(name); });
}

void ProgramWindowsForHook::reset_screenshot_editor_session() {
  // An empty callback is skipped.
  if (actions_.reset_screenshot_editor_session) (void)host_.run_on_ui(actions_.reset_screenshot_editor_session);
}

void ProgramWindowsForHook::cancel_region_capture() {
  if (actions_.cancel_region_capture) (void)host_.run_on_ui(actions_.cancel_region_capture);
}

}  // namespace velutrin::app
