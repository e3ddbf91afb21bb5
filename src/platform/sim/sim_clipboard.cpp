// The simulated clipboard: what the applications' Ctrl+C/X/V and the
// program's clipboard port share, with the change listener's window thread.
#include <utility>

#include "platform/png_codec.h"
#include "platform/sim/sim_desktop_internal.h"

namespace velutrin::sim {

using platform::ClipboardFormatData;
using platform::ClipboardSnapshot;
using platform::Hwnd;

std::string utf16le_bytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFFU));
    bytes.push_back(static_cast<char>(unit >> 8U));
  }
  return bytes;
}

std::u16string from_utf16le_bytes(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8U)));
  }
  return text;
}

const std::string* SimClipboardState::find(std::string_view format) const {
  for (const auto& entry : content.formats) {
    if (entry.format == format) return &entry.bytes;
  }
  return nullptr;
}

void SimClipboardState::replace(ClipboardSnapshot next, platform::ProcessId by) {
  content = std::move(next);
  owner = by;
  ++sequence;
  ++pending_updates;
}

std::optional<std::u16string> SimClipboardState::text() const {
  const std::string* bytes = find(clipboard_format::unicode_text);
  if (!bytes) return std::nullopt;
  return from_utf16le_bytes(*bytes);
}

// ---------------------------------------------------------------- the user's side

void SimDesktop::set_clipboard_text_locked(std::u16string text, platform::ProcessId process) {
  clipboard_.replace({{{std::string(clipboard_format::unicode_text), utf16le_bytes(text)}}}, process);
  time_.notify_locked();
}

std::u16string SimDesktop::clipboard_text() const {
  const std::lock_guard lock(time_.mutex());
  return clipboard_.text().value_or(std::u16string());
}

void SimDesktop::set_clipboard_text(std::u16string text) {
  const std::lock_guard lock(time_.mutex());
  set_clipboard_text_locked(std::move(text), next_process_id_ + 1);
}

void SimDesktop::set_clipboard_formats(ClipboardSnapshot content) {
  const std::lock_guard lock(time_.mutex());
  clipboard_.replace(std::move(content), next_process_id_ + 1);
  time_.notify_locked();
}

ClipboardSnapshot SimDesktop::clipboard_formats() const {
  const std::lock_guard lock(time_.mutex());
  return clipboard_.content;
}

platform::ProcessId SimDesktop::clipboard_owner() const {
  const std::lock_guard lock(time_.mutex());
  return clipboard_.owner;
}

void SimDesktop::fail_clipboard_opens(int count) {
  const std::lock_guard lock(time_.mutex());
  clipboard_.failing_opens = count;
}

void SimDesktop::fail_clipboard_writes(int count) {
  const std::lock_guard lock(time_.mutex());
  clipboard_.failing_writes = count;
}

// ---------------------------------------------------------------- the program's port

Status SimDesktop::open_clipboard_locked() {
  if (clipboard_.failing_opens > 0) {
    --clipboard_.failing_opens;
    return fail("The clipboard is in use by another program");
  }
  return ok();
}

std::uint32_t SimDesktop::sequence_number() {
  const std::lock_guard lock(time_.mutex());
  return clipboard_.sequence;
}

Result<std::optional<std::u16string>> SimDesktop::read_text() {
  const std::lock_guard lock(time_.mutex());
  if (auto opened = open_clipboard_locked(); !opened) return std::unexpected(opened.error());
  return clipboard_.text();
}

Result<platform::ClipboardImage> SimDesktop::read_image() {
  std::string png;
  {
    const std::lock_guard lock(time_.mutex());
    if (auto opened = open_clipboard_locked(); !opened) return std::unexpected(opened.error());
    const std::string* bytes = clipboard_.find(clipboard_format::png);
    if (!bytes) return platform::ClipboardImage{};
    png = *bytes;
  }
  auto image = platform::decode_png(png);
  if (!image) return platform::ClipboardImage{.image = std::nullopt, .refused = std::move(image.error())};
  return platform::ClipboardImage{.image = std::move(*image), .refused = {}};
}

Result<bool> SimDesktop::marked_secret() {
  const std::lock_guard lock(time_.mutex());
  if (auto opened = open_clipboard_locked(); !opened) return std::unexpected(opened.error());
  if (clipboard_.find(clipboard_format::exclude_from_monitors)) return true;
  const std::string* allowed = clipboard_.find(clipboard_format::can_include_in_history);
  return allowed && allowed->find_first_not_of('\0') == std::string::npos;
}

Status SimDesktop::write_clipboard(ClipboardSnapshot content) {
  const std::lock_guard lock(time_.mutex());
  if (auto opened = open_clipboard_locked(); !opened) return opened;
  if (clipboard_.failing_writes > 0) {
    --clipboard_.failing_writes;
    clipboard_.replace({}, program_process);  // EmptyClipboard ran before SetClipboardData failed
    time_.notify_locked();
    return fail("The clipboard refused the data");
  }
  clipboard_.replace(std::move(content), program_process);
  time_.notify_locked();
  return ok();
}

Status SimDesktop::write_text(std::u16string_view text) {
  return write_clipboard({{{std::string(clipboard_format::unicode_text), utf16le_bytes(text)}}});
}

Status SimDesktop::write_image(const platform::RgbaImage& image) {
  auto png = platform::encode_png(image);
  if (!png) return std::unexpected(png.error());
  return write_clipboard({{{std::string(clipboard_format::png), std::move(*png)}}});
}

Result<ClipboardSnapshot> SimDesktop::snapshot() {
  const std::lock_guard lock(time_.mutex());
  if (auto opened = open_clipboard_locked(); !opened) return std::unexpected(opened.error());
  return clipboard_.content;
}

Status SimDesktop::restore(const ClipboardSnapshot& snapshot) { return write_clipboard(snapshot); }

Status SimDesktop::set_change_listener(std::function<void()> on_change) {
  std::unique_lock lock(time_.mutex());
  clipboard_.listener = std::move(on_change);
  clipboard_.pending_updates = 0;
  if (clipboard_.listener_started) return ok();
  clipboard_.listener_started = true;
  lock.unlock();
  auto thread = time_.spawn({.name = "sim-clipboard-listener"}, [this] { clipboard_listener_loop(); });
  lock.lock();
  if (!thread) {
    clipboard_.listener_started = false;
    return fail(thread.error());
  }
  clipboard_.listener_thread = std::move(*thread);
  return ok();
}

// The listener window's thread: each change is one WM_CLIPBOARDUPDATE, taken
// with the lock released so the listener may start work elsewhere.
void SimDesktop::clipboard_listener_loop() {
  std::unique_lock lock(time_.mutex());
  for (;;) {
    time_.block_until(lock, [this] { return stopping_ || (clipboard_.pending_updates > 0 && clipboard_.listener); },
                      std::nullopt);
    if (stopping_) return;
    --clipboard_.pending_updates;
    const std::function<void()> listener = clipboard_.listener;
    lock.unlock();
    listener();
    lock.lock();
  }
}

bool SimDesktop::bring_window_to_top(Hwnd window) {
  const std::lock_guard lock(time_.mutex());
  return find_window_locked(window) != nullptr;
}

// Edit controls copy their selection on WM_COPY; a console window does not.
bool SimDesktop::send_copy_message(Hwnd window, Millis /*timeout*/) {
  const std::lock_guard lock(time_.mutex());
  SimWindow* target = find_window_locked(window);
  if (!target || target->hung_ || target->busy_) return false;
  if (target->options_.kind != AppKind::terminal && target->buffer_.has_selection()) {
    set_clipboard_text_locked(target->buffer_.selected(), target->process_);
  }
  return true;
}

}  // namespace velutrin::sim
