#include "screenshot/capture_windows.h"

#include <algorithm>
#include <memory>

#include "common/log.h"
#include "platform/ui_answer.h"
#include "shell/window_labels.h"

namespace velutrin::screenshot {
namespace {

namespace labels = shell::labels;

// The program's hidden helper windows and indicators: never part of what a
// user sees as "my windows", so a capture hides them for good.
bool is_auxiliary_label(std::string_view label) {
  return label == "core_bridge" || label == labels::launcher_bridge || label == labels::capture_indicator ||
         label == labels::startup_indicator || label == labels::screenshot_overlay;
}

bool same_window(const platform::NativeHandle& a, const platform::NativeHandle& b) {
  return a.kind == b.kind && a.value == b.value;
}

}  // namespace

bool is_capture_restorable_label(std::string_view label) {
  return label != labels::history && !is_auxiliary_label(label);
}

Status CaptureWindows::hide_for_capture() {
  std::optional<platform::NativeHandle> overlay;
  if (ports_.host.has_window(labels::screenshot_overlay)) {
    if (auto handle = ports_.host.native_handle(labels::screenshot_overlay)) overlay = *handle;
  }
  for (const auto& label : ports_.host.window_labels()) {
    if (label != labels::screenshot_overlay && !is_capture_restorable_label(label)) (void)ports_.host.hide(label);
  }
  // The host carries out requests from other threads on the UI thread in
  // order: once a marker posted after them has run, they have all been done.
  // A marker the host lets go unrun (its loop ended meanwhile) answers at
  // once, so a capture asked for as the program quits does not wait out
  // the limit.
  const Status prepared = platform::answer_on_ui<Status>(ports_.host, [] { return ok(); }, ports_.ui_wait);
  if (!prepared) {
    if (prepared.error() == platform::ui_no_answer_text) return fail("Window preparation timed out");
    return prepared;
  }

  for (const auto& window : ports_.own.visible_own_windows()) {
    if (overlay && same_window(*overlay, window.handle)) continue;
    {
      const std::lock_guard lock(hidden_mutex_);
      const bool known = std::any_of(hidden_.begin(), hidden_.end(),
                                     [&](const Hidden& entry) { return same_window(entry.handle, window.handle); });
      if (!known) hidden_.push_back({window.handle, window.minimised});
    }
    ports_.own.show_window(window.handle, platform::sw_hide);
  }
  return ok();
}

bool CaptureWindows::note_window_opened_during_capture(std::string_view label) {
  // The check and the note are one step under the list's lock, so a window
  // asked for as the capture ends is either held back and shown by the
  // restore, or opened by its caller, never lost between the two.
  const std::lock_guard lock(opened_mutex_);
  if (active_capture_id_.load() == 0) return false;
  if (is_capture_restorable_label(label) || label == labels::history) {
    if (std::find(opened_during_capture_.begin(), opened_during_capture_.end(), label) ==
        opened_during_capture_.end()) {
      opened_during_capture_.emplace_back(label);
    }
  }
  return true;
}

void CaptureWindows::restore() {
  std::vector<Hidden> hidden;
  {
    const std::lock_guard lock(hidden_mutex_);
    hidden.swap(hidden_);
  }
  for (const auto& entry : hidden) {
    if (!ports_.own.is_own_window(entry.handle)) continue;
    ports_.own.show_window(entry.handle, entry.minimised ? platform::sw_showminnoactive : platform::sw_shownoactivate);
  }
  std::vector<std::string> opened;
  {
    const std::lock_guard lock(opened_mutex_);
    opened.swap(opened_during_capture_);
  }
  for (const auto& label : opened) {
    if (ports_.host.has_window(label)) {
      if (auto handle = ports_.host.native_handle(label)) ports_.own.show_window(*handle, platform::sw_shownoactivate);
      continue;
    }
    {
      const std::lock_guard lock(deferred_mutex_);
      deferred_.insert(label);
    }
    open_after_capture(label);
  }
}

void CaptureWindows::open_after_capture(const std::string& label) {
  // Opening may wait for the UI thread, and the restore may run on it.
  auto started = openers_.start("open after capture", [this, label] { ports_.open_window_by_label(label); });
  if (!started) {
    log_line("failed to open " + label + " after the screenshot: " + started.error());
    const std::lock_guard lock(deferred_mutex_);
    deferred_.erase(label);
  }
}

void CaptureWindows::forget(platform::NativeHandle window) {
  const std::lock_guard lock(hidden_mutex_);
  std::erase_if(hidden_, [&](const Hidden& entry) { return same_window(entry.handle, window); });
}

bool CaptureWindows::reshow_deferred(std::string_view label) {
  {
    const std::lock_guard lock(deferred_mutex_);
    const auto found = deferred_.find(label);
    if (found == deferred_.end()) return false;
    deferred_.erase(found);
  }
  if (auto handle = ports_.host.native_handle(label)) ports_.own.show_window(*handle, platform::sw_shownoactivate);
  return true;
}

}  // namespace velutrin::screenshot
