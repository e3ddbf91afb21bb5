// The simulated clipboard: what the applications' Ctrl+C/X/V and the
// program's clipboard port share, with the change listener's window thread.
#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/clipboard_formats.h"
#include "platform/dib_codec.h"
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

namespace {

namespace cf = platform::standard_format;

// Registered formats get numbers from 0xC000 on, as Windows gives them.
constexpr std::uint32_t kFirstRegistered = 0xC000;

std::uint32_t format_number(std::string_view name, std::uint32_t registered) {
  if (!name.starts_with('#')) return registered;
  std::uint32_t id = 0;
  const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), id);
  return error == std::errc() && end == name.data() + name.size() ? id : registered;
}

std::vector<std::uint32_t> made_from(std::uint32_t placed) {
  switch (placed) {
    case cf::dib: return {cf::dib_v5, cf::bitmap};
    case cf::dib_v5: return {cf::dib, cf::bitmap};
    case cf::unicode_text: return {cf::text, cf::oem_text};
    default: return {};
  }
}

}  // namespace

std::vector<SimClipboardState::Listed> SimClipboardState::listed() const {
  std::vector<Listed> listed;
  const auto has = [&](std::uint32_t id) {
    return std::ranges::any_of(listed, [id](const Listed& entry) { return entry.id == id; });
  };
  std::uint32_t registered = kFirstRegistered;
  for (const auto& format : content.formats) {
    const std::uint32_t id = format_number(format.format, registered);
    if (id == registered) ++registered;
    listed.push_back({id, &format});
  }
  // Made formats follow what is placed, one of each number.
  for (std::size_t i = 0, placed = listed.size(); i < placed; ++i) {
    for (const std::uint32_t made : made_from(listed[i].id)) {
      if (!has(made)) listed.push_back({made, nullptr});
    }
  }
  return listed;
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

std::vector<std::uint32_t> SimDesktop::clipboard_listed_formats() const {
  const std::lock_guard lock(time_.mutex());
  std::vector<std::uint32_t> ids;
  for (const auto& entry : clipboard_.listed()) ids.push_back(entry.id);
  return ids;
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
  // Windows' side refuses a text past the history's bound before copying it
  // (its size with the terminator, as GlobalSize tells it).
  const std::string* bytes = clipboard_.find(clipboard_format::unicode_text);
  if (bytes && bytes->size() + 2 > platform::max_clipboard_transfer_bytes) {
    return fail(std::string(platform::clipboard_content_too_large));
  }
  return clipboard_.text();
}

Result<platform::ClipboardImage> SimDesktop::read_image() {
  std::string png;
  bool is_png = false;
  {
    const std::lock_guard lock(time_.mutex());
    if (auto opened = open_clipboard_locked(); !opened) return std::unexpected(opened.error());
    // PNG first, else the bitmap (CF_DIBV5 made from CF_DIB holds the same
    // pixels, and the other way round).
    const std::string* bytes = clipboard_.find(clipboard_format::png);
    is_png = bytes != nullptr;
    if (!bytes) bytes = clipboard_.find(clipboard_format::dib_v5);
    if (!bytes) bytes = clipboard_.find(clipboard_format::dib);
    if (!bytes) return platform::ClipboardImage{};
    png = *bytes;
  }
  auto image = is_png ? platform::decode_png(png) : platform::dib_to_rgba(png);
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

// What the Windows side copies of what the clipboard lists: the same choice,
// so a made format is not kept beside the one it is made from.
Result<ClipboardSnapshot> SimDesktop::snapshot() {
  const std::lock_guard lock(time_.mutex());
  if (auto opened = open_clipboard_locked(); !opened) return std::unexpected(opened.error());
  const auto listed = clipboard_.listed();
  std::vector<std::uint32_t> ids;
  ids.reserve(listed.size());
  for (const auto& entry : listed) ids.push_back(entry.id);
  const auto keeping = platform::keeping_of_formats(ids);
  ClipboardSnapshot taken;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (keeping[i] == platform::FormatKeeping::made_by_system) continue;
    if (keeping[i] == platform::FormatKeeping::cannot_keep || !listed[i].placed) {
      return fail("The clipboard holds content that cannot be copied (format #" + std::to_string(ids[i]) + ")");
    }
    taken.formats.push_back(*listed[i].placed);
  }
  return taken;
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
