// A host whose "windows" are browser tabs: the pages are served over HTTP on
// 127.0.0.1 from the asset store, page messages arrive as POSTs and host
// frames leave as server-sent events. A test driver (Playwright) opens one
// tab per window at open_url(label). Test binaries only.
//
// Every request must come to 127.0.0.1:<port> (Host header), from that origin
// when it names one (Origin header), and carry the per-launch secret, which
// the browser receives as a SameSite=Strict cookie when it opens a window's
// URL. Bridge requests also name the window by its own random token.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/spawner.h"
#include "platform/host.h"
#include "tests/support/host_window/host_window_record.h"

namespace velutrin::testing {

class LoopbackHost final : public platform::Host {
 public:
  // The server's listener runs on a thread started by `spawner`. An events
  // stream idle for `keep_alive` gets a comment line, so that the browser
  // keeps it open.
  LoopbackHost(platform::AssetResolver assets, Spawner& spawner,
               std::chrono::milliseconds keep_alive = std::chrono::seconds(10));
  ~LoopbackHost() override;
  LoopbackHost(const LoopbackHost&) = delete;
  LoopbackHost& operator=(const LoopbackHost&) = delete;

  // Binds 127.0.0.1 on a free port and starts serving.
  Status start();
  [[nodiscard]] std::uint16_t port() const { return port_; }
  // The address a driver opens to show the page of `label` (empty if none).
  [[nodiscard]] std::string open_url(std::string_view label);

  // The window model the host keeps, for tests.
  struct WindowState : HostWindowRecord {
    int page_loads{0};
  };
  [[nodiscard]] std::optional<WindowState> window_state(std::string_view label);

  // Host
  Status run_on_ui(std::function<void()> task) override;
  [[nodiscard]] bool is_ui_thread() const override;
  Result<int> run(std::function<Status()> setup) override;
  void exit(int code) override;
  // The browser starts its own processes.
  Status start_page_engine() override { return ok(); }
  Status create_window(const platform::WindowSpec& spec) override;
  Status destroy_window(std::string_view label) override;
  [[nodiscard]] bool has_window(std::string_view label) override;
  [[nodiscard]] std::vector<std::string> window_labels() override;
  Status show(std::string_view label) override;
  Status hide(std::string_view label) override;
  Status minimize(std::string_view label) override;
  Status maximize(std::string_view label) override;
  Status unminimize(std::string_view label) override;
  Status set_focus(std::string_view label) override;
  Status start_dragging(std::string_view label) override;
  Status center(std::string_view label) override;
  Status set_title(std::string_view label, std::string_view title) override;
  Status set_inner_size(std::string_view label, platform::LogicalSize size) override;
  Status set_min_size(std::string_view label, std::optional<platform::LogicalSize> size) override;
  Status set_always_on_top(std::string_view label, bool on_top) override;
  Status set_shadow(std::string_view label, bool shadow) override;
  Status set_background(std::string_view label, platform::Rgba colour) override;
  Status set_webview_background(std::string_view label, platform::Rgba colour) override;
  [[nodiscard]] Result<bool> is_visible(std::string_view label) override;
  [[nodiscard]] Result<platform::LogicalSize> inner_size(std::string_view label) override;
  [[nodiscard]] Result<platform::NativeHandle> native_handle(std::string_view label) override;
  void set_invoke_handler(platform::InvokeHandler handler) override;
  void set_window_event_handler(platform::WindowEventHandler handler) override;
  void set_page_grants(platform::PageGrants grants) override;
  Status emit(std::string_view event, std::string_view payload_json) override;
  Status emit_to(std::string_view label, std::string_view event, std::string_view payload_json) override;
  Status eval(std::string_view label, std::string_view script) override;
  Status message_box(std::string_view title, std::string_view text, platform::MessageBoxKind kind) override;
  Result<std::optional<std::string>> save_file_dialog(const platform::SaveFileRequest& request) override;

  // Scripted answer of the next save dialogs (none: cancelled).
  void script_save_dialog(std::optional<std::string> path);
  // The save dialogs asked for, in order: where each would have opened.
  [[nodiscard]] std::vector<platform::SaveFileRequest> save_requests() const;

  struct Server;  // the HTTP side, in the .cpp

 private:
  friend struct Server;
  struct PageWindow {
    WindowState state;
    std::string token;
    std::uint64_t generation{0};  // one per page load (events connection)
    // Server-sent events: a host frame for the page ("message"), or a script
    // the page port runs ("eval").
    std::deque<std::pair<std::string, std::string>> frames;
    // Destroyed: gone for the program. The browser page the driver opened
    // stays and stands for the next window made under the label, as the
    // driver cannot follow a new address.
    bool destroyed{false};
  };

  // Under mutex_.
  PageWindow* find_locked(std::string_view label);
  PageWindow* find_by_token_locked(std::string_view token);
  void push_frame_locked(PageWindow& window, std::string frame, std::string event = "message");
  Status update(std::string_view label, const std::function<void(WindowState&)>& change);

  // From the server threads.
  void on_page_message(const std::string& token, std::string text);
  void on_page_loaded(const std::string& token);

  platform::AssetResolver assets_;
  std::string secret_;
  std::chrono::milliseconds keep_alive_;
  std::uint16_t port_{0};
  Spawner& spawner_;
  std::unique_ptr<Server> server_;
  Thread server_thread_;

  mutable std::mutex mutex_;
  std::condition_variable frames_changed_;
  std::map<std::string, PageWindow, std::less<>> windows_;
  bool stopping_{false};

  std::mutex ui_mutex_;
  std::condition_variable ui_wake_;
  std::deque<std::function<void()>> ui_tasks_;
  std::optional<int> exit_code_;
  bool loop_ended_{false};
  std::thread::id ui_thread_;

  platform::InvokeHandler invoke_handler_;
  platform::WindowEventHandler window_event_handler_;
  platform::PageGrants grants_;
  std::deque<std::optional<std::string>> save_answers_;
  std::vector<platform::SaveFileRequest> save_requests_;
};

}  // namespace velutrin::testing
