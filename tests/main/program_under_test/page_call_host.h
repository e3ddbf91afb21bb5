// The system's host with a test's page calls: it forwards everything to the
// host it wraps, and once set-up is done sends the scripted calls to the
// program's command handler on the UI thread, as a page's calls arrive.
// Each call, answer and shown window is written to standard output as one
// line, for the test that runs the program to read; the pages' own calls
// too ("window call <label> <command>", then "window reply ...").
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host.h"

namespace velutrin::testing {

struct ScriptedPageCall {
  std::string window_label;
  std::string command;
  std::string args_json;
  // Argument keys the page passes a progress channel under.
  std::vector<std::string> channel_keys;
};

// Reads "label<TAB>command<TAB>args JSON[<TAB>channel keys, comma separated]"
// lines; empty lines are skipped.
[[nodiscard]] Result<std::vector<ScriptedPageCall>> parse_page_calls(std::string_view text);

// Writes whole lines to standard output from any thread.
class ReportLines {
 public:
  void write(const std::string& line);

 private:
  std::mutex mutex_;
};

class PageCallHost final : public platform::Host {
 public:
  PageCallHost(std::unique_ptr<platform::Host> system_host, std::vector<ScriptedPageCall> calls,
               std::shared_ptr<ReportLines> report);

  Status run_on_ui(std::function<void()> task) override { return inner_->run_on_ui(std::move(task)); }
  [[nodiscard]] bool is_ui_thread() const override { return inner_->is_ui_thread(); }
  Result<int> run(std::function<Status()> setup) override;
  void exit(int code) override;
  Status start_page_engine() override { return inner_->start_page_engine(); }
  Status create_window(const platform::WindowSpec& spec) override { return inner_->create_window(spec); }
  Status destroy_window(std::string_view label) override { return inner_->destroy_window(label); }
  [[nodiscard]] bool has_window(std::string_view label) override { return inner_->has_window(label); }
  [[nodiscard]] std::vector<std::string> window_labels() override { return inner_->window_labels(); }
  Status show(std::string_view label) override;
  Status hide(std::string_view label) override { return inner_->hide(label); }
  Status minimize(std::string_view label) override { return inner_->minimize(label); }
  Status maximize(std::string_view label) override { return inner_->maximize(label); }
  Status unminimize(std::string_view label) override { return inner_->unminimize(label); }
  Status set_focus(std::string_view label) override { return inner_->set_focus(label); }
  Status start_dragging(std::string_view label) override { return inner_->start_dragging(label); }
  Status center(std::string_view label) override { return inner_->center(label); }
  Status set_title(std::string_view label, std::string_view title) override { return inner_->set_title(label, title); }
  Status set_inner_size(std::string_view label, platform::LogicalSize size) override {
    return inner_->set_inner_size(label, size);
  }
  Status set_min_size(std::string_view label, std::optional<platform::LogicalSize> size) override {
    return inner_->set_min_size(label, size);
  }
  Status set_always_on_top(std::string_view label, bool on_top) override {
    return inner_->set_always_on_top(label, on_top);
  }
  Status set_shadow(std::string_view label, bool shadow) override { return inner_->set_shadow(label, shadow); }
  Status set_background(std::string_view label, platform::Rgba colour) override {
    return inner_->set_background(label, colour);
  }
  Status set_webview_background(std::string_view label, platform::Rgba colour) override {
    return inner_->set_webview_background(label, colour);
  }
  [[nodiscard]] Result<bool> is_visible(std::string_view label) override { return inner_->is_visible(label); }
  [[nodiscard]] Result<platform::LogicalSize> inner_size(std::string_view label) override {
    return inner_->inner_size(label);
  }
  [[nodiscard]] Result<platform::NativeHandle> native_handle(std::string_view label) override {
    return inner_->native_handle(label);
  }
  void set_invoke_handler(platform::InvokeHandler handler) override;
  void set_window_event_handler(platform::WindowEventHandler handler) override {
    inner_->set_window_event_handler(std::move(handler));
  }
  void set_page_grants(platform::PageGrants grants) override { inner_->set_page_grants(std::move(grants)); }
  Status emit(std::string_view event, std::string_view payload_json) override {
    return inner_->emit(event, payload_json);
  }
  Status emit_to(std::string_view label, std::string_view event, std::string_view payload_json) override {
    return inner_->emit_to(label, event, payload_json);
  }
  Status eval(std::string_view label, std::string_view script) override { return inner_->eval(label, script); }
  Status message_box(std::string_view title, std::string_view text, platform::MessageBoxKind kind) override {
    return inner_->message_box(title, text, kind);
  }
  Result<std::optional<std::string>> save_file_dialog(const platform::SaveFileRequest& request) override {
    return inner_->save_file_dialog(request);
  }

 private:
  void send_calls();

  std::unique_ptr<platform::Host> inner_;
  std::vector<ScriptedPageCall> calls_;
  std::shared_ptr<ReportLines> report_;
  platform::InvokeHandler handler_;
};

}  // namespace velutrin::testing
