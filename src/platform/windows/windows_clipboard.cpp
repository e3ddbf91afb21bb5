#include "platform/windows/windows_clipboard.h"

#include <windows.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/utf.h"
#include "platform/clipboard_formats.h"
#include "platform/dib_codec.h"
#include "platform/png_codec.h"
#include "platform/windows/error_text.h"
#include "platform/windows/hidden_window.h"
#include "platform/windows/win32_handles.h"

namespace velutrin::platform::windows {
namespace {

constexpr wchar_t kWindowClass[] = L"VelutrinClipboardListener";
constexpr wchar_t kWindowTitle[] = L"ClipboardListener";
constexpr UINT kStopMessage = WM_APP + 1;

std::string last_error_text(std::string_view what) {
  return std::string(what) + ": " + win32_error_text(GetLastError());
}

// OpenClipboard fails while another program has it open, which is usually a
// matter of milliseconds: a few short retries, never a long wait.
class OpenedClipboard {
 public:
  explicit OpenedClipboard(HWND owner) {
    for (int attempt = 0; attempt < 5 && !opened_; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      opened_ = OpenClipboard(owner) != FALSE;
    }
    if (!opened_) error_ = last_error_text("The clipboard could not be opened");
  }
  ~OpenedClipboard() {
    if (opened_) CloseClipboard();
  }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
  [[nodiscard]] bool ok() const { return opened_; }
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  bool opened_{false};
  std::string error_;
};

constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

// The bytes of an HGLOBAL format; nothing when the format is not there. A
// format larger than `max_bytes` is refused before anything is copied.
Result<std::optional<std::string>> global_bytes(UINT format, std::size_t max_bytes = kUnbounded) {
  HANDLE handle = GetClipboardData(format);
  if (!handle) {
    if (IsClipboardFormatAvailable(format)) return fail(last_error_text("The clipboard data could not be read"));
    return std::optional<std::string>();
  }
  const SIZE_T size = GlobalSize(handle);
  if (size > max_bytes) return fail(std::string(clipboard_content_too_large));
  const void* data = GlobalLock(handle);
  if (!data) return fail(last_error_text("The clipboard data could not be read"));
  // The memory is unlocked on every way out, a copy too large to make
  // included: the clipboard's data is the owner's, not ours.
  const struct Unlock {
    HANDLE handle;
    ~Unlock() { GlobalUnlock(handle); }
  } unlock{handle};
  try {
    return std::optional<std::string>(std::string(static_cast<const char*>(data), size));
  } catch (const std::bad_alloc&) {
    return fail("There is not enough memory to keep a copy of the clipboard");
  }
}

// An enhanced metafile is a GDI handle, not movable memory: it is kept as
// the bytes of its records and made again from them.
Result<std::optional<std::string>> metafile_bytes() {
  const auto metafile = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
  if (!metafile) {
    if (IsClipboardFormatAvailable(CF_ENHMETAFILE)) return fail(last_error_text("The clipboard data could not be read"));
    return std::optional<std::string>();
  }
  const UINT size = GetEnhMetaFileBits(metafile, 0, nullptr);
  if (size == 0) return fail(last_error_text("The clipboard's picture could not be read"));
  try {
    std::string bytes(size, '\0');
    if (GetEnhMetaFileBits(metafile, size, reinterpret_cast<BYTE*>(bytes.data())) != size) {
      return fail(last_error_text("The clipboard's picture could not be read"));
    }
    return std::optional<std::string>(std::move(bytes));
  } catch (const std::bad_alloc&) {
    return fail("There is not enough memory to keep a copy of the clipboard");
  }
}

Status put_metafile(std::string_view bytes) {
  HENHMETAFILE metafile = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
  if (!metafile) return fail(last_error_text("The clipboard's picture could not be made again"));
  if (!SetClipboardData(CF_ENHMETAFILE, metafile)) {
    const std::string error = last_error_text("The clipboard refused the data");
    DeleteEnhMetaFile(metafile);
    return fail(error);
  }
  return ok();  // the clipboard owns the metafile now
}

Status put_bytes(UINT format, std::string_view bytes) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
  if (!memory) return fail(last_error_text("Memory for the clipboard could not be allocated"));
  void* data = GlobalLock(memory);
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  GlobalUnlock(memory);
  if (!SetClipboardData(format, memory)) {
    const std::string error = last_error_text("The clipboard refused the data");
    GlobalFree(memory);
    return fail(error);
  }
  return ok();  // the clipboard owns the memory now
}

UINT png_format() { return RegisterClipboardFormatW(L"PNG"); }

std::string format_name(UINT format) {
  wchar_t name[256];
  const int length = format >= 0xC000 ? GetClipboardFormatNameW(format, name, 256) : 0;
  if (length > 0) {
    const std::u16string units(name, name + length);
    return utf16_to_utf8(units);
  }
  return "#" + std::to_string(format);
}

UINT format_id(const std::string& name) {
  if (name.starts_with('#')) {
    UINT id = 0;
    const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), id);
    return error == std::errc() && end == name.data() + name.size() ? id : 0;
  }
  const std::u16string units = utf8_to_utf16(name);
  const std::wstring wide(units.begin(), units.end());
  return RegisterClipboardFormatW(wide.c_str());
}

std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

}  // namespace

struct WindowsClipboard::Impl {
  std::thread thread;
  HWND window{nullptr};
  std::mutex mutex;
  std::condition_variable ready;
  bool started{false};
  std::string start_error;
  std::function<void()> listener;

  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_CLIPBOARDUPDATE && self) {
      std::function<void()> listener;
      {
        const std::lock_guard lock(self->mutex);
        listener = self->listener;
      }
      if (listener) listener();
      return 0;
    }
    if (message == kStopMessage) {
      RemoveClipboardFormatListener(window);
      DestroyWindow(window);
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  void run() {
    // A top-level window that is never shown, not a message-only one: the
    // clipboard's owner and its change notifications reach it as they reach
    // any program's window.
    HWND created = create_hidden_top_level_window(kWindowClass, window_proc, kWindowTitle, nullptr);
    std::string error;
    if (!created) {
      error = last_error_text("The clipboard window could not be created");
    } else {
      SetWindowLongPtrW(created, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      // Without change notifications the history misses copies, but reading,
      // writing and pasting still work: only that is lost.
      if (!AddClipboardFormatListener(created)) {
        log_line(last_error_text("The clipboard listener could not be added"));
      }
    }
    {
      const std::lock_guard lock(mutex);
      window = created;
      start_error = error;
      started = true;
    }
    ready.notify_all();
    if (!created) return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  }
};

Result<std::unique_ptr<WindowsClipboard>> WindowsClipboard::create() {
  auto impl = std::make_unique<Impl>();
  Impl* raw = impl.get();
  raw->thread = std::thread([raw] { raw->run(); });
  std::unique_lock lock(raw->mutex);
  raw->ready.wait(lock, [raw] { return raw->started; });
  if (!raw->window) {
    const std::string error = raw->start_error;
    lock.unlock();
    raw->thread.join();
    return fail(error);
  }
  lock.unlock();
  return std::unique_ptr<WindowsClipboard>(new WindowsClipboard(std::move(impl)));
}

WindowsClipboard::WindowsClipboard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WindowsClipboard::~WindowsClipboard() {
  PostMessageW(impl_->window, kStopMessage, 0, 0);
  impl_->thread.join();
}

std::uint32_t WindowsClipboard::sequence_number() { return GetClipboardSequenceNumber(); }

Result<std::optional<std::u16string>> WindowsClipboard::read_text() {
  const OpenedClipboard opened(impl_->window);
  if (!opened.ok()) return fail(opened.error());
  auto bytes = global_bytes(CF_UNICODETEXT, max_clipboard_transfer_bytes);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return std::optional<std::u16string>();
  std::u16string text((*bytes)->size() / 2, u'\0');
  std::memcpy(text.data(), (*bytes)->data(), text.size() * 2);
  if (const auto end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
  return std::optional<std::u16string>(std::move(text));
}

Result<ClipboardImage> WindowsClipboard::read_image() {
  // The bytes are copied while the clipboard is open and decoded once it is
  // closed again: no other program waits on the clipboard for the decode.
  std::optional<std::string> bytes;
  bool is_png = false;
  {
    const OpenedClipboard opened(impl_->window);
    if (!opened.ok()) return fail(opened.error());
    for (const UINT format : {png_format(), static_cast<UINT>(CF_DIBV5), static_cast<UINT>(CF_DIB)}) {
      if (!IsClipboardFormatAvailable(format)) continue;
      auto held = global_bytes(format);
      if (!held) return std::unexpected(held.error());
      if (!*held) continue;
      bytes = std::move(*held);
      is_png = format == png_format();
      break;
    }
  }
  if (!bytes) return ClipboardImage{};
  // The PNG decoder bounds both the declared size and what the image data
  // unpacks to, so a small file cannot make it unpack gigabytes.
  auto image = is_png ? decode_png(*bytes) : dib_to_rgba(*bytes);
  if (!image) return ClipboardImage{.image = std::nullopt, .refused = std::move(image.error())};
  return ClipboardImage{.image = std::move(*image), .refused = {}};
}

Result<bool> WindowsClipboard::marked_secret() {
  const OpenedClipboard opened(impl_->window);
  if (!opened.ok()) return fail(opened.error());
  if (IsClipboardFormatAvailable(RegisterClipboardFormatW(L"ExcludeClipboardContentFromMonitorProcessing"))) {
    return true;
  }
  const UINT allowed = RegisterClipboardFormatW(L"CanIncludeInClipboardHistory");
  if (!IsClipboardFormatAvailable(allowed)) return false;
  auto bytes = global_bytes(allowed);
  if (!bytes || !*bytes || (*bytes)->size() < 4) return false;
  return read_u32(**bytes, 0) == 0;
}

Status WindowsClipboard::write_text(std::u16string_view text) {
  const OpenedClipboard opened(impl_->window);
  if (!opened.ok()) return fail(opened.error());
  if (!EmptyClipboard()) return fail(last_error_text("The clipboard could not be emptied"));
  std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  bytes.append(2, '\0');
  return put_bytes(CF_UNICODETEXT, bytes);
}

Status WindowsClipboard::write_image(const RgbaImage& image) {
  auto png = encode_png(image);
  if (!png) return std::unexpected(png.error());
  auto dib = rgba_to_dibv5(image);
  if (!dib) return std::unexpected(dib.error());
  const OpenedClipboard opened(impl_->window);
  if (!opened.ok()) return fail(opened.error());
  if (!EmptyClipboard()) return fail(last_error_text("The clipboard could not be emptied"));
  if (auto put = put_bytes(png_format(), *png); !put) return put;
  return put_bytes(CF_DIBV5, *dib);
}

Result<ClipboardSnapshot> WindowsClipboard::snapshot() {
  const OpenedClipboard opened(impl_->window);
  if (!opened.ok()) return fail(opened.error());
  std::vector<std::uint32_t> listed;
  // The end of the list is a 0 with ERROR_SUCCESS, a failure a 0 with an error.
  SetLastError(ERROR_SUCCESS);
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
    listed.push_back(format);
  }
  if (GetLastError() != ERROR_SUCCESS) return fail(last_error_text("The clipboard's formats could not be listed"));
  const std::vector<FormatKeeping> keeping = keeping_of_formats(listed);
  ClipboardSnapshot snapshot;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const UINT format = listed[i];
    Result<std::optional<std::string>> bytes = std::optional<std::string>();
    switch (keeping[i]) {
      case FormatKeeping::made_by_system: continue;
      case FormatKeeping::cannot_keep:
        return fail("The clipboard holds content that cannot be copied (format " + format_name(format) + ")");
      case FormatKeeping::copy_metafile: bytes = metafile_bytes(); break;
      case FormatKeeping::copy_bytes: bytes = global_bytes(format); break;
    }
    if (!bytes) return std::unexpected(bytes.error());
    if (!*bytes) continue;
    snapshot.formats.push_back({format_name(format), std::move(**bytes)});
  }
  return snapshot;
}

Status WindowsClipboard::restore(const ClipboardSnapshot& snapshot) {
  const OpenedClipboard opened(impl_->window);
  if (!opened.ok()) return fail(opened.error());
  if (!EmptyClipboard()) return fail(last_error_text("The clipboard could not be emptied"));
  for (const auto& entry : snapshot.formats) {
    const UINT format = format_id(entry.format);
    if (format == 0) continue;
    auto put = format == CF_ENHMETAFILE ? put_metafile(entry.bytes) : put_bytes(format, entry.bytes);
    if (!put) return put;
  }
  return ok();
}

Status WindowsClipboard::set_change_listener(std::function<void()> on_change) {
  const std::lock_guard lock(impl_->mutex);
  impl_->listener = std::move(on_change);
  return ok();
}

bool WindowsClipboard::bring_window_to_top(Hwnd window) { return BringWindowToTop(to_hwnd(window)) != FALSE; }

bool WindowsClipboard::send_copy_message(Hwnd window, Millis timeout) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(to_hwnd(window), WM_COPY, 0, 0, SMTO_ABORTIFHUNG,
                             static_cast<UINT>(timeout.count()), &result) != 0;
}

}  // namespace velutrin::platform::windows
