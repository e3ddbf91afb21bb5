#include "clipboard_manager/text_operations.h"

#include <algorithm>
#include <array>
#include <string>

#include "clipboard_manager/held_clipboard_read.h"
#include "clipboard_manager/terminal_window.h"
#include "common/unicode.h"
#include "common/utf.h"

namespace velutrin::clipboard_manager {
namespace {

constexpr std::array<std::string_view, 2> kMessengerImages{"telegram.exe", "telegramdesktop.exe"};
constexpr Millis kCopyMessageTimeout{1000};
constexpr std::array<Millis, 3> kReadWaits{Millis(40), Millis(60), Millis(80)};

}  // namespace

ClipboardTextOperations::ClipboardTextOperations(ClipboardGate& gate, platform::Clipboard& clipboard,
                                                 platform::WindowSystem& windows,
                                                 platform::ClipboardWindowMessages& messages,
                                                 input::KeyInjector& injector, Sleeper& sleeper)
    : gate_(gate),
      clipboard_(clipboard),
      windows_(windows),
      messages_(messages),
      injector_(injector),
      sleeper_(sleeper) {}

platform::Hwnd ClipboardTextOperations::focused_child_window(platform::Hwnd window) {
  const auto owner = windows_.window_thread_process(window);
  if (!owner) return window;
  const auto focus = windows_.gui_thread_focus(owner->thread);
  return focus && *focus != 0 ? *focus : window;
}

ClipboardTextOperations::CopyRoute ClipboardTextOperations::route_for(platform::Hwnd target) {
  if (is_terminal_window(windows_, target)) return CopyRoute::terminal;
  const auto owner = windows_.window_thread_process(target);
  if (!owner) return CopyRoute::key_chords;
  const auto path = windows_.process_image_path(owner->process);
  if (!path) return CopyRoute::key_chords;
  const std::string name = lower_file_name(*path);
  return std::ranges::find(kMessengerImages, name) != kMessengerImages.end() ? CopyRoute::messenger
                                                                              : CopyRoute::key_chords;
}

Result<CapturedSelection> ClipboardTextOperations::capture_selected_text(platform::Hwnd target) {
  gate_.suppress_capture(suppression_margin::capture_selection);
  if (target == 0) return fail("No foreground window available");
  const platform::Hwnd focus = focused_child_window(target);
  windows_.set_foreground_window(target);
  messages_.bring_window_to_top(target);
  sleeper_.sleep_for(Millis(80));

  // Everything the user had on the clipboard (an image, a file list, rich
  // text) is kept before the clipboard is emptied, and given back on every
  // way out. When it cannot even be read, nothing is emptied.
  auto saved = clipboard_.snapshot();
  if (!saved) return fail(platform::clipboard_not_kept_error(saved.error()));
  auto selected = run_attempts(focus, route_for(target));
  if (!selected) {
    static_cast<void>(clipboard_.restore(*saved));
    return std::unexpected(std::move(selected.error()));
  }
  // Moved, not copied: a photo's bitmap is tens of megabytes.
  return CapturedSelection{std::move(*selected), std::move(*saved)};
}

Result<SelectedText> ClipboardTextOperations::run_attempts(platform::Hwnd focus, CopyRoute route) {
  // A terminal is only asked with WM_COPY, which it may ignore; it never
  // gets Ctrl+C (an interrupt) or Ctrl+A.
  const int attempts = route == CopyRoute::messenger ? 3 : route == CopyRoute::terminal ? 1 : 2;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (auto emptied = clipboard_.write_text(u""); !emptied) return std::unexpected(emptied.error());
    if (attempt == 0 && route != CopyRoute::key_chords) {
      messages_.send_copy_message(focus, kCopyMessageTimeout);
      sleeper_.sleep_for(Millis(160));
    } else if (attempt == 0) {
      injector_.send_ctrl_c();
      sleeper_.sleep_for(Millis(60));
    } else {
      injector_.send_ctrl_a();
      sleeper_.sleep_for(Millis(40));
      injector_.send_ctrl_c();
      sleeper_.sleep_for(Millis(60));
    }
    for (std::size_t read = 0; read < kReadWaits.size(); ++read) {
      auto text = clipboard_.read_text();
      // The same copy is refused however often it is read: a selection too
      // large for the program, which fails the capture at once.
      if (!text && text.error() == platform::clipboard_content_too_large) {
        return fail("Failed to capture selected text: the selection is larger than the " +
                    std::to_string(platform::max_clipboard_transfer_bytes >> 20U) + " MiB the program reads");
      }
      if (!text && read + 1 == kReadWaits.size()) return std::unexpected(text.error());
      if (text && *text) {
        std::string utf8 = utf16_to_utf8(**text);
        if (!unicode::trim(utf8).empty()) return SelectedText{std::move(utf8), attempt >= 1};
      }
      sleeper_.sleep_for(kReadWaits[read]);
    }
  }
  if (route == CopyRoute::terminal) return fail("Failed to capture selected text: a terminal is not sent Ctrl+C");
  return fail("Failed to capture selected text");
}

Result<std::optional<std::string>> ClipboardTextOperations::read_text() {
  auto text = read_text_once_free(clipboard_, sleeper_);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::optional<std::string>();
  return std::optional<std::string>(utf16_to_utf8(**text));
}

Status ClipboardTextOperations::write_text(std::string_view text) { return clipboard_.write_text(utf8_to_utf16(text)); }

void ClipboardTextOperations::restore_user_clipboard(const platform::ClipboardSnapshot& saved, std::string_view placed) {
  const auto current = read_text();
  if (!current || !*current || **current != placed) return;
  gate_.suppress_capture(suppression_margin::restore_after_correction);
  static_cast<void>(clipboard_.restore(saved));
}

Result<std::string> ClipboardTextOperations::trigger_copy_and_get_text() {
  const platform::Hwnd target = windows_.foreground_window();
  const auto lock = gate_.lock_operation();
  auto captured = capture_selected_text(target);
  if (!captured) return std::unexpected(captured.error());
  restore_user_clipboard(captured->user_clipboard, captured->selection.text);
  return std::move(captured->selection.text);
}

Status ClipboardTextOperations::trigger_paste_text(std::string_view text) {
  gate_.suppress_capture(suppression_margin::page_paste);
  if (auto written = write_text(text); !written) return written;
  sleeper_.sleep_for(Millis(150));
  injector_.send_ctrl_v();
  return ok();
}

Status ClipboardTextOperations::copy_text_to_clipboard(std::string_view text) {
  gate_.suppress_capture(suppression_margin::page_copy);
  return write_text(text);
}

}  // namespace velutrin::clipboard_manager
