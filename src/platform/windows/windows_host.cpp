// The Windows host without page windows: the UI thread's message loop, tasks
// posted to it, message boxes, the save dialog and exit. Page windows need
// the web view runtime, whose SDK this build does not include; creating one
// fails with a clear text and the program keeps running in the background.
#include <windows.h>
#include <commdlg.h>

#include <deque>
#include <mutex>
#include <thread>

#include "platform/native_host.h"
#include "platform/windows/error_text.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform {
namespace {

using windows::from_wide;
using windows::to_wide;

constexpr UINT run_tasks_message = WM_APP + 1;
constexpr wchar_t task_window_class[] = L"velutrin.ui-tasks";
constexpr std::string_view no_page_windows = "Page windows need the web view runtime, which this build does not include";

class WindowsHost final : public Host {
 public:
  explicit WindowsHost(HostOptions options) : options_(std::move(options)), ui_thread_(std::this_thread::get_id()) {
    WNDCLASSEXW klass{};
    klass.cbSize = sizeof(klass);
    klass.lpfnWndProc = &WindowsHost::procedure;
    klass.hInstance = GetModuleHandleW(nullptr);
    klass.lpszClassName = task_window_class;
    RegisterClassExW(&klass);
    task_window_ = CreateWindowExW(0, task_window_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, klass.hInstance, this);
  }

  ~WindowsHost() override {
    if (task_window_ != nullptr) DestroyWindow(task_window_);
  }

  Status run_on_ui(std::function<void()> task) override {
    if (is_ui_thread()) {
      task();
      return ok();
    }
    {
      const std::lock_guard lock(mutex_);
      if (ended_ || task_window_ == nullptr) return fail("the event loop is not running");
      tasks_.push_back(std::move(task));
    }
    if (!PostMessageW(task_window_, run_tasks_message, 0, 0)) return fail(windows::win32_error_text(GetLastError()));
    return ok();
  }

  bool is_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }

  Result<int> run(std::function<Status()> setup) override {
    if (setup) {
      if (auto status = setup(); !status) {
        end();
        return fail(status.error());
      }
    }
    int code = 0;
    if (exit_code_) {
      code = *exit_code_;
    } else {
      MSG message;
      while (true) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
          code = static_cast<int>(message.wParam);
          break;
        }
        if (got < 0) break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    end();
    return exit_code_.value_or(code);
  }

  void exit(int code) override {
    (void)run_on_ui([this, code] {
      if (!exit_code_) exit_code_ = code;
      PostQuitMessage(code);
    });
  }

  Status create_window(const WindowSpec&) override { return fail(std::string(no_page_windows)); }
  bool has_window(std::string_view) override { return false; }
  std::vector<std::string> window_labels() override { return {}; }
  Status show(std::string_view label) override { return missing(label); }
  Status hide(std::string_view label) override { return missing(label); }
  Status minimize(std::string_view label) override { return missing(label); }
  Status unminimize(std::string_view label) override { return missing(label); }
  Status set_focus(std::string_view label) override { return missing(label); }
  Status center(std::string_view label) override { return missing(label); }
  Status set_title(std::string_view label, std::string_view) override { return missing(label); }
  Status set_inner_size(std::string_view label, LogicalSize) override { return missing(label); }
  Status set_min_size(std::string_view label, std::optional<LogicalSize>) override { return missing(label); }
  Status set_always_on_top(std::string_view label, bool) override { return missing(label); }
  Status set_shadow(std::string_view label, bool) override { return missing(label); }
  Status set_background(std::string_view label, Rgba) override { return missing(label); }
  Status set_webview_background(std::string_view label, Rgba) override { return missing(label); }
  Result<bool> is_visible(std::string_view label) override { return fail(window_not_found_text(label)); }
  Result<LogicalSize> inner_size(std::string_view label) override { return fail(window_not_found_text(label)); }
  Result<NativeHandle> native_handle(std::string_view label) override { return fail(window_not_found_text(label)); }

  void set_invoke_handler(InvokeHandler handler) override { invoke_handler_ = std::move(handler); }
  void set_window_event_handler(WindowEventHandler handler) override { event_handler_ = std::move(handler); }
  void set_page_grants(PageGrants grants) override { grants_ = std::move(grants); }
  Status emit(std::string_view, std::string_view) override { return ok(); }  // no page to reach
  Status emit_to(std::string_view label, std::string_view, std::string_view) override { return missing(label); }
  Status eval(std::string_view label, std::string_view) override { return missing(label); }

  Status message_box(std::string_view title, std::string_view text, MessageBoxKind kind) override {
    const UINT icon = kind == MessageBoxKind::error     ? MB_ICONERROR
                      : kind == MessageBoxKind::warning ? MB_ICONWARNING
                                                        : MB_ICONINFORMATION;
    if (MessageBoxW(nullptr, to_wide(text).c_str(), to_wide(title).c_str(), MB_OK | MB_TOPMOST | icon) == 0) {
      return fail(windows::win32_error_text(GetLastError()));
    }
    return ok();
  }

  Result<std::optional<std::string>> save_file_dialog(const SaveFileRequest& request) override {
    std::wstring filter;
    for (const auto& [name, pattern] : request.filters) {
      filter += to_wide(name);
      filter += L'\0';
      filter += to_wide(pattern);
      filter += L'\0';
    }
    filter += L'\0';
    std::wstring file = to_wide(request.default_name);
    file.resize(std::max<std::size_t>(file.size() + 1, 32768), L'\0');
    const std::wstring title = to_wide(request.title);
    const std::wstring folder = to_wide(request.default_folder);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.lpstrFilter = request.filters.empty() ? nullptr : filter.c_str();
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&dialog)) {
      const DWORD error = CommDlgExtendedError();
      if (error == 0) return std::optional<std::string>{};  // cancelled
      return fail("save dialog failed (error " + std::to_string(error) + ")");
    }
    return std::optional<std::string>(from_wide(file.c_str()));
  }

 private:
  static Status missing(std::string_view label) { return fail(window_not_found_text(label)); }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<WindowsHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == run_tasks_message && self != nullptr) {
      self->run_tasks();
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  void run_tasks() {
    while (true) {
      std::function<void()> task;
      {
        const std::lock_guard lock(mutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  void end() {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    tasks_.clear();
  }

  HostOptions options_;
  std::thread::id ui_thread_;
  HWND task_window_{nullptr};
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool ended_{false};
  std::optional<int> exit_code_;
  InvokeHandler invoke_handler_;
  WindowEventHandler event_handler_;
  PageGrants grants_;
};

}  // namespace

std::unique_ptr<Host> make_native_host(HostOptions options) { return std::make_unique<WindowsHost>(std::move(options)); }

}  // namespace velutrin::platform
