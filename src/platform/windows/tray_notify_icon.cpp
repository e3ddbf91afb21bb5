// The Windows tray icon: Shell_NotifyIconW on a hidden window of the UI
// thread, with a popup menu built from the menu data each time it opens, so
// a rebuild from another thread only swaps the data. Exit and Settings live
// only in that menu, so the icon must outlive Explorer: a restarted taskbar
// announces itself with "TaskbarCreated" and the icon is added again, and an
// add the taskbar refuses (still starting at sign-in) is retried.
#include <windows.h>
#include <shellapi.h>

#include <mutex>
#include <string>
#include <vector>

#include "common/log.h"
#include "platform/tray.h"
#include "platform/windows/error_text.h"
#include "platform/windows/hidden_window.h"
#include "platform/windows/tray_popup_menu.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform {
namespace {

constexpr UINT kCallbackMessage = WM_APP + 0x51;
constexpr UINT kIconId = 1;
constexpr wchar_t kWindowClass[] = L"VelutrinTrayWindow";
constexpr UINT_PTR kAddRetryTimer = 1;
constexpr UINT kAddRetryMs = 1000;
// Two minutes of a taskbar that will not take the icon: it is not starting,
// it is gone; a taskbar that comes later still announces itself.
constexpr int kAddAttempts = 120;

UINT taskbar_created_message() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

HICON icon_from_rgba(const TrayImage& image) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = -static_cast<LONG>(image.height);  // rows top to bottom
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    out[i] = image.rgba[i + 2];
    out[i + 1] = image.rgba[i + 1];
    out[i + 2] = image.rgba[i];
    out[i + 3] = image.rgba[i + 3];
  }
  HBITMAP mask = CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(colour);
  DeleteObject(mask);
  return icon;
}

class NotifyIconTray final : public Tray {
 public:
  ~NotifyIconTray() override {
    if (window_ != nullptr) {
      NOTIFYICONDATAW data = icon_data();
      Shell_NotifyIconW(NIM_DELETE, &data);
      DestroyWindow(window_);
    }
    if (icon_ != nullptr) DestroyIcon(icon_);
  }

  Status create(TraySpec spec) override {
    {
      const std::lock_guard lock(mutex_);
      spec_ = std::move(spec);
    }
    window_ = windows::create_hidden_top_level_window(kWindowClass, &NotifyIconTray::procedure, L"", this);
    if (window_ == nullptr) return fail(windows::win32_error_text(GetLastError()));
    // An elevated program still hears Explorer, which runs unelevated.
    ChangeWindowMessageFilterEx(window_, taskbar_created_message(), MSGFLT_ALLOW, nullptr);
    icon_ = icon_from_rgba(spec_.image);
    add_icon();
    return ok();
  }

  [[nodiscard]] bool exists() const override { return window_ != nullptr; }

  Status set_menu(TrayMenu menu) override {
    if (window_ == nullptr) return fail("tray icon not found");
    const std::lock_guard lock(mutex_);
    spec_.menu = std::move(menu);
    return ok();
  }

 private:
  // Puts the icon into the notification area; a refused add is retried.
  void add_icon() {
    NOTIFYICONDATAW data = icon_data();
    data.uFlags = NIF_MESSAGE | NIF_ICON;
    data.uCallbackMessage = kCallbackMessage;
    data.hIcon = icon_;
    // An icon the taskbar still shows (a second announcement) refuses the
    // add but takes the change.
    if (Shell_NotifyIconW(NIM_ADD, &data) != FALSE || Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE) {
      KillTimer(window_, kAddRetryTimer);
      add_attempts_ = 0;
      return;
    }
    if (++add_attempts_ >= kAddAttempts) {
      KillTimer(window_, kAddRetryTimer);
      add_attempts_ = 0;
      log_line("the notification area does not take the tray icon; it is added when the taskbar restarts");
      return;
    }
    SetTimer(window_, kAddRetryTimer, kAddRetryMs, nullptr);
  }

  NOTIFYICONDATAW icon_data() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kIconId;
    return data;
  }

  void show_menu() {
    TrayMenu menu;
    {
      const std::lock_guard lock(mutex_);
      menu = spec_.menu;
    }
    const windows::TrayPopupMenu popup(menu);
    if (popup.handle() == nullptr) return;
    POINT at{};
    GetCursorPos(&at);
    // Without the foreground the menu would not close when the user clicks
    // elsewhere.
    SetForegroundWindow(window_);
    const auto chosen = static_cast<std::size_t>(
        TrackPopupMenu(popup.handle(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, window_, nullptr));
    PostMessageW(window_, WM_NULL, 0, 0);
    if (chosen == 0 || chosen > menu.items.size() || !spec_.on_menu) return;
    spec_.on_menu(menu.items[chosen - 1].id);
  }

  void on_callback(LPARAM event) {
    using K = TrayIconEvent::Kind;
    using B = TrayIconEvent::Button;
    const auto report = [this](TrayIconEvent e) {
      if (spec_.on_icon) spec_.on_icon(e);
    };
    switch (LOWORD(event)) {
      case WM_LBUTTONDOWN: report({K::click, B::left, false}); break;
      case WM_LBUTTONUP: report({K::click, B::left, true}); break;
      case WM_LBUTTONDBLCLK: report({K::double_click, B::left, true}); break;
      case WM_MBUTTONUP: report({K::click, B::middle, true}); break;
      case WM_MOUSEMOVE: report({K::move, B::left, true}); break;
      case WM_RBUTTONUP:
      case WM_CONTEXTMENU:
        report({K::click, B::right, true});
        show_menu();
        break;
      default: break;
    }
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* tray = reinterpret_cast<NotifyIconTray*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (tray != nullptr && message == kCallbackMessage) {
      tray->on_callback(lparam);
      return 0;
    }
    if (tray != nullptr && (message == taskbar_created_message() || (message == WM_TIMER && wparam == kAddRetryTimer))) {
      tray->add_icon();
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  std::mutex mutex_;  // the menu data; a refresh may come from a worker
  TraySpec spec_;
  HWND window_{nullptr};
  HICON icon_{nullptr};
  int add_attempts_{0};  // failed adds in a row
};

}  // namespace

std::unique_ptr<Tray> make_native_tray(Host&) { return std::make_unique<NotifyIconTray>(); }

}  // namespace velutrin::platform
