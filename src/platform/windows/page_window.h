// One page window on Windows: a top-level Win32 window that hosts a WebView2
// controller showing an embedded page from the private origin. The window
// exists as soon as it is created; its web view follows when the runtime's
// environment and controller are ready, and frames, scripts and sizes asked
// for before that wait for it. UI thread only.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include "WebView2.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/host.h"
#include "platform/page_outbox.h"
#include "platform/page_process_failures.h"

namespace velutrin::platform::windows {

// The private origin of the embedded pages. ".invalid" never resolves, so a
// request that somehow escaped the web view's interception reaches no one.
inline constexpr std::string_view page_origin = "https://app.velutrin.invalid/";

// The program's icon among the executable's resources: every page window
// shows it (it is the default window icon).
inline constexpr int program_icon_resource = 1;

// What a page window reports to the host that owns it.
struct PageWindowEvents {
  std::function<PageAsset(std::string_view path)> asset;
  std::function<void(std::string_view label, std::uint64_t generation, std::string text)> message;
  std::function<void(std::string_view label)> loaded;
  std::function<CloseDecision(std::string_view label)> close_requested;
  std::function<void(std::string_view label, bool focused)> focus_changed;
  std::function<void(std::string_view label)> destroyed;
  std::function<void(std::string url)> open_in_browser;
  // The browser process of every web view ended: the host decides whether
  // and when to start a new one.
  std::function<void()> browser_process_failed;
  // The window stays blank for good (its page keeps stopping, or its web
  // view could not be set up): the host tells the user.
  std::function<void(PageWindowsTrouble)> left_blank;
};

class PageWindow final : public std::enable_shared_from_this<PageWindow> {
 public:
  // Creates the Win32 window (shown at once when its window description asks for it).
  static Result<std::shared_ptr<PageWindow>> create(const WindowSpec& spec, PageWindowEvents events,
                                                    bool developer_tools);
  ~PageWindow();
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;

  // Puts the web view into the window and loads its page.
  void attach(ICoreWebView2Environment* environment);
  // The environment could not be made: the window stays blank and says why
  // in its log line once.
  void environment_failed(const std::string& reason);
  // Lets go of a web view whose browser process is gone, keeping the window
  // for the next attach.
  void detach();

  [[nodiscard]] HWND handle() const { return window_; }
  [[nodiscard]] const std::string& label() const { return spec_.label; }
  [[nodiscard]] const WindowSpec& spec() const { return spec_; }
  [[nodiscard]] bool focused() const { return focused_; }
  [[nodiscard]] std::string title() const;

  void show();
  void hide();
  void minimize();
  void maximize();
  void unminimize();
  Status set_focus();
  Status start_dragging();
  Status center();
  Status set_title(std::string_view title);
  Status set_inner_size(LogicalSize size);
  void set_min_size(std::optional<LogicalSize> size);
  Status set_always_on_top(bool on_top);
  Status set_shadow(bool shadow);
  void set_background(Rgba colour);
  void set_webview_background(Rgba colour);
  [[nodiscard]] bool is_visible() const;
  [[nodiscard]] LogicalSize inner_size() const;

  // A frame for the current page (events) or for one page load (replies).
  void send(std::string frame);
  void send_to_load(std::uint64_t generation, std::string frame);
  void eval(std::string script);
  // The window is going away for good: the web view is closed first.
  void destroy();

  // The window procedure's share (called by the window class).
  LRESULT on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  PageWindow(WindowSpec spec, PageWindowEvents events, bool developer_tools);

  void on_controller(HRESULT result, ICoreWebView2Controller* controller);
  void configure_web_view();
  void post(std::string_view frame);
  void resize_web_view();
  void set_icons(UINT dpi);
  void on_process_failed(PageProcessFailure failure);
  [[nodiscard]] double scale() const;
  [[nodiscard]] std::weak_ptr<PageWindow> weak() { return weak_from_this(); }

  WindowSpec spec_;
  PageWindowEvents events_;
  bool developer_tools_{false};
  HWND window_{nullptr};
  bool focused_{false};
  bool maximize_on_show_{false};  // maximised while hidden
  std::optional<Rgba> background_;
  Microsoft::WRL::ComPtr<ICoreWebView2Environment> environment_;
  Microsoft::WRL::ComPtr<ICoreWebView2Controller> controller_;
  Microsoft::WRL::ComPtr<ICoreWebView2> web_view_;
  PageOutbox outbox_;
  PageFailureWatch failures_;
  std::vector<std::string> waiting_scripts_;  // eval before the web view existed
  std::array<HICON, 2> icons_{};              // big and small, given to the window
};

}  // namespace velutrin::platform::windows
