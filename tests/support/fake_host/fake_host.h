// An in-process host for unit tests: windows are records, every operation is
// logged, failures and visibility can be scripted, and tests fire page
// loads, focus changes, close requests and page invokes by hand.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/window_placement.h"
#include "tests/support/host_window/host_window_record.h"

namespace velutrin::testing {

inline platform::WindowSpec window_spec(std::string label, bool visible = false, std::string title = {}) {
  platform::WindowSpec spec;
  spec.label = std::move(label);
  spec.visible = visible;
  spec.title = std::move(title);
  return spec;
}

class FakeHost final : public platform::Host {
 public:
  struct Window : HostWindowRecord {
    std::optional<platform::Rgba> background;
    std::optional<platform::Rgba> webview_background;
  };
  struct Emitted {
    std::string target;  // empty: all windows
    std::string event;
    std::string payload;
  };

  // Posted UI tasks run at once when true, else wait for run_ui_tasks().
  bool run_posted_inline{true};
  // The loop ends right after it took a posted task: the task goes unrun,
  // as the real hosts let go what is still queued when their loop ends.
  bool drop_posted{false};
  bool on_ui_thread{false};
  // Whether show() makes is_visible() true (a window manager that never maps).
  bool show_makes_visible{true};
  // Operation names ("show", "create:main", "set_title") that fail.
  std::set<std::string> failing;
  std::optional<platform::NativeHandle> handle;  // answered by native_handle()
  // What the save dialog answers (none: cancelled), and what it was asked.
  std::optional<std::string> save_dialog_answer;
  [[nodiscard]] std::vector<platform::SaveFileRequest> save_requests() const;

  [[nodiscard]] std::vector<std::string> calls() const;
  [[nodiscard]] std::size_t count(std::string_view call) const;
  [[nodiscard]] std::optional<Window> window(std::string_view label) const;
  [[nodiscard]] std::vector<Emitted> emitted() const;
  // Scripts run by eval(), with the label they ran in.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> evaluated() const;
  void clear_calls();
  std::size_t run_ui_tasks();
  void fire_page_load(std::string_view label);
  platform::CloseDecision fire_close_request(std::string_view label);
  // What a page got for one invoke, as it stood at one moment.
  struct PageAnswer {
    bool taken{false};
    std::optional<std::string> json;
    std::optional<std::vector<std::uint8_t>> bytes;
    std::optional<std::string> error;
  };
  // The answer to an invoke, which a worker may write while the test polls
  // it: every `->` reads a copy taken under the answer's lock, so a test
  // never reads a half-written answer. The copy lives to the end of the
  // expression that reads it; keep values, not references into it.
  class AnswerHandle {
   public:
    struct State {
      mutable std::mutex mutex;
      PageAnswer answer;
    };
    class Snapshot {
     public:
      explicit Snapshot(PageAnswer answer) : answer_(std::move(answer)) {}
      const PageAnswer* operator->() const { return &answer_; }

     private:
      PageAnswer answer_;
    };
    // An answer to no invoke yet, for a test to assign one to later.
    AnswerHandle() : state_(std::make_shared<State>()) {}
    explicit AnswerHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    [[nodiscard]] PageAnswer operator*() const {
      const std::lock_guard lock(state_->mutex);
      return state_->answer;
    }
    Snapshot operator->() const { return Snapshot(**this); }

   private:
    std::shared_ptr<State> state_;
  };
  // Sends an invoke as a page of `label` would; returns what the page gets.
  AnswerHandle invoke(std::string_view label, std::string_view command, std::string_view args_json);

  Status run_on_ui(std::function<void()> task) override;
  [[nodiscard]] bool is_ui_thread() const override { return on_ui_thread; }
  Result<int> run(std::function<Status()> setup) override;
  void exit(int code) override;
  Status start_page_engine() override;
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
  void set_invoke_handler(platform::InvokeHandler handler) override { invoke_handler_ = std::move(handler); }
  void set_window_event_handler(platform::WindowEventHandler handler) override { event_handler_ = std::move(handler); }
  void set_page_grants(platform::PageGrants grants) override { grants_ = std::move(grants); }
  Status emit(std::string_view event, std::string_view payload_json) override;
  Status emit_to(std::string_view label, std::string_view event, std::string_view payload_json) override;
  Status eval(std::string_view label, std::string_view script) override;
  Status message_box(std::string_view title, std::string_view text, platform::MessageBoxKind kind) override;
  Result<std::optional<std::string>> save_file_dialog(const platform::SaveFileRequest& request) override;

  std::optional<int> exit_code;
  [[nodiscard]] const platform::PageGrants& grants() const { return grants_; }
  // Every message box shown, as the user saw it.
  struct ShownBox {
    std::string title;
    std::string text;
    platform::MessageBoxKind kind;
  };
  [[nodiscard]] std::vector<ShownBox> message_boxes() const;

 private:
  Status operation(std::string_view name, std::string_view label, const std::function<void(Window&)>& change);

  mutable std::mutex mutex_;
  std::map<std::string, Window, std::less<>> windows_;
  std::vector<std::string> calls_;
  std::vector<Emitted> emitted_;
  std::vector<std::pair<std::string, std::string>> evaluated_;
  std::vector<platform::SaveFileRequest> save_requests_;
  std::vector<ShownBox> boxes_;
  std::deque<std::function<void()>> posted_;
  platform::InvokeHandler invoke_handler_;
  platform::WindowEventHandler event_handler_;
  platform::PageGrants grants_;
};

// Native windows of a fake desktop: one work area and DPI, every call logged.
class FakeNativeWindows final : public platform::NativeWindows {
 public:
  platform::ScreenRect work_area{0, 0, 1920, 1040};
  std::uint32_t dpi{96};
  bool monitor_fails{false};
  std::set<std::string> failing;
  std::vector<std::string> calls;
  std::optional<platform::ScreenRect> last_position;

  platform::NativeHandle root_window(platform::NativeHandle window) override;
  Result<platform::ScreenRect> nearest_work_area(platform::NativeHandle window) override;
  std::uint32_t dpi_for_window(platform::NativeHandle window) override;
  Status move_resize(platform::NativeHandle window, platform::ScreenRect physical) override;
  Status add_extended_style(platform::NativeHandle window, std::uint32_t bits) override;
  Status make_topmost(platform::NativeHandle window) override;
  Status extend_frame_into_client_area(platform::NativeHandle window) override;
  Status set_dwm_attribute(platform::NativeHandle window, std::uint32_t attribute, std::uint32_t value) override;
  Status hide_own_process_windows() override;
  Status show_window(platform::NativeHandle window, std::int32_t command) override;

 private:
  Status record(std::string call);
};

}  // namespace velutrin::testing
