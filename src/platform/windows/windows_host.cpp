// The Windows host: the UI thread's message loop with tasks posted to it,
// page windows on the system's WebView2 runtime (one environment per
// process, one controller per window), message boxes, the save dialog and
// exit. Without the runtime the loop, dialogs and exit still work and page
// windows are refused with the text the user is told.
#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "common/log.h"
#include "platform/native_host.h"
#include "platform/page_origin.h"
#include "platform/page_process_failures.h"
#include "platform/page_protocol.h"
#include "platform/page_router.h"
#include "platform/process.h"
#include "platform/ui_answer.h"
#include "platform/windows/com_apartment.h"
#include "platform/windows/error_text.h"
#include "platform/windows/page_window.h"
#include "platform/windows/webview2_runtime.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform {
namespace {

using windows::from_wide;
using windows::PageWindow;
using windows::to_wide;

constexpr UINT run_tasks_message = WM_APP + 1;
constexpr UINT_PTR restart_timer = 1;  // the pause before the browser starts again
constexpr wchar_t task_window_class[] = L"velutrin.ui-tasks";

// Where the environment of the process stands; windows created before it is
// ready get their web view when it is.
enum class EnvironmentState : std::uint8_t { not_started, starting, ready, failed };

// Links go to the user's browser through the system's URL handler, started
// as a program with the link as its one argument: no command shell reads it.
void open_in_browser(const std::string& url) {
  if (!is_external_web_link(url)) return;
  wchar_t system_folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system_folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const std::string folder = from_wide(std::wstring_view(system_folder, length));
  if (auto started = start_process(folder + "\\rundll32.exe", {"url.dll,FileProtocolHandler", url}, folder);
      !started) {
    log_line("failed to open " + url + ": " + started.error());
  }
}

class WindowsHost final : public Host {
 public:
  explicit WindowsHost(HostOptions options)
      : options_(std::move(options)), ui_thread_(std::this_thread::get_id()), apartment_(COINIT_APARTMENTTHREADED) {
    WNDCLASSEXW klass{};
    klass.cbSize = sizeof(klass);
    klass.lpfnWndProc = &WindowsHost::procedure;
    klass.hInstance = GetModuleHandleW(nullptr);
    klass.lpszClassName = task_window_class;
    RegisterClassExW(&klass);
    task_window_ = CreateWindowExW(0, task_window_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, klass.hInstance, this);
  }

  ~WindowsHost() override {
    // The web views go first: they call back into this host.
    for (auto& [label, window] : windows_) window->destroy();
    windows_.clear();
    closing_.clear();
    environment_.Reset();
    if (task_window_ != nullptr) DestroyWindow(task_window_);
  }

  WindowsHost(const WindowsHost&) = delete;
  WindowsHost& operator=(const WindowsHost&) = delete;

  // --- the UI thread ---
  Status run_on_ui(std::function<void()> task) override {
    if (is_ui_thread()) {
      task();
      return ok();
    }
    return post(std::move(task));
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
    close_message_boxes();
    (void)run_on_ui([this, code] {
      if (!exit_code_) exit_code_ = code;
      PostQuitMessage(code);
    });
  }

  // The environment starts the runtime's browser process; windows created
  // later attach to it instead of waiting for it.
  Status start_page_engine() override {
    return run_on_ui([this] {
      if (environment_state_ != EnvironmentState::not_started) return;
      if (!apartment_.usable() || !windows::webview2_runtime_version()) return;
      start_environment();
    });
  }

  // --- windows ---
  Status create_window(const WindowSpec& spec) override {
    return answer_on_ui<Status>(*this, [this, spec]() -> Status { return create_on_ui(spec); });
  }

  Status destroy_window(std::string_view label) override {
    return answer_on_ui<Status>(*this, [this, name = std::string(label)]() -> Status {
      if (!windows_.contains(name)) return fail(window_not_found_text(name));
      forget_window(name);
      return ok();
    });
  }

  bool has_window(std::string_view label) override {
    const std::lock_guard lock(labels_mutex_);
    return labels_.contains(label);
  }

  std::vector<std::string> window_labels() override {
    const std::lock_guard lock(labels_mutex_);
    return {labels_.begin(), labels_.end()};
  }

  Status show(std::string_view label) override {
    return with_window(label, [](PageWindow& w) -> Status {
      w.show();
      return ok();
    });
  }
  Status hide(std::string_view label) override {
    return with_window(label, [](PageWindow& w) -> Status {
      w.hide();
      return ok();
    });
  }
  Status maximize(std::string_view label) override {
    return with_window(label, [](PageWindow& w) -> Status {
      w.maximize();
      return ok();
    });
  }
  Status minimize(std::string_view label) override {
    return with_window(label, [](PageWindow& w) -> Status {
      w.minimize();
      return ok();
    });
  }
  Status unminimize(std::string_view label) override {
    return with_window(label, [](PageWindow& w) -> Status {
      w.unminimize();
      return ok();
    });
  }
  Status set_focus(std::string_view label) override {
    return with_window(label, [](PageWindow& w) { return w.set_focus(); });
  }
  Status start_dragging(std::string_view label) override {
    return with_window(label, [](PageWindow& w) { return w.start_dragging(); });
  }
  Status center(std::string_view label) override {
    return with_window(label, [](PageWindow& w) { return w.center(); });
  }
  Status set_title(std::string_view label, std::string_view title) override {
    return with_window(label, [title = std::string(title)](PageWindow& w) { return w.set_title(title); });
  }
  Status set_inner_size(std::string_view label, LogicalSize size) override {
    return with_window(label, [size](PageWindow& w) { return w.set_inner_size(size); });
  }
  Status set_min_size(std::string_view label, std::optional<LogicalSize> size) override {
    return with_window(label, [size](PageWindow& w) -> Status {
      w.set_min_size(size);
      return ok();
    });
  }
  Status set_always_on_top(std::string_view label, bool on_top) override {
    return with_window(label, [on_top](PageWindow& w) { return w.set_always_on_top(on_top); });
  }
  Status set_shadow(std::string_view label, bool shadow) override {
    return with_window(label, [shadow](PageWindow& w) { return w.set_shadow(shadow); });
  }
  Status set_background(std::string_view label, Rgba colour) override {
    return with_window(label, [colour](PageWindow& w) -> Status {
      w.set_background(colour);
      return ok();
    });
  }
  Status set_webview_background(std::string_view label, Rgba colour) override {
    return with_window(label, [colour](PageWindow& w) -> Status {
      w.set_webview_background(colour);
      return ok();
    });
  }
  Result<bool> is_visible(std::string_view label) override {
    return query<bool>(label, [](PageWindow& w) { return w.is_visible(); });
  }
  Result<LogicalSize> inner_size(std::string_view label) override {
    return query<LogicalSize>(label, [](PageWindow& w) { return w.inner_size(); });
  }
  Result<NativeHandle> native_handle(std::string_view label) override {
    return query<NativeHandle>(label, [](PageWindow& w) {
      return NativeHandle{NativeHandle::Kind::win32,
                          static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(w.handle()))};
    });
  }

  // --- pages ---
  void set_invoke_handler(InvokeHandler handler) override { invoke_handler_ = std::move(handler); }
  void set_window_event_handler(WindowEventHandler handler) override { event_handler_ = std::move(handler); }
  void set_page_grants(PageGrants grants) override { grants_ = std::move(grants); }

  Status emit(std::string_view event, std::string_view payload_json) override {
    if (!page_protocol::is_json(payload_json)) return fail("event payload is not JSON");
    return run_on_ui([this, frame = page_protocol::event_frame(event, payload_json)] {
      for (auto& [label, window] : windows_) window->send(frame);
    });
  }

  Status emit_to(std::string_view label, std::string_view event, std::string_view payload_json) override {
    if (!page_protocol::is_json(payload_json)) return fail("event payload is not JSON");
    if (!has_window(label)) return fail(window_not_found_text(label));
    return with_window(label, [frame = page_protocol::event_frame(event, payload_json)](PageWindow& w) -> Status {
      w.send(frame);
      return ok();
    });
  }

  Status eval(std::string_view label, std::string_view script) override {
    return with_window(label, [script = std::string(script)](PageWindow& w) -> Status {
      w.eval(script);
      return ok();
    });
  }

  // --- native services ---
  Status message_box(std::string_view title, std::string_view text, MessageBoxKind kind) override {
    const UINT icon = kind == MessageBoxKind::error     ? MB_ICONERROR
                      : kind == MessageBoxKind::warning ? MB_ICONWARNING
                                                        : MB_ICONINFORMATION;
    const DWORD thread = GetCurrentThreadId();
    const bool on_ui = is_ui_thread();
    // The thread needs its message queue before it can be sent the quit
    // message; this call makes it.
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    {
      const std::lock_guard lock(boxes_mutex_);
      if (closing_boxes_) return ok();
      box_threads_.insert(thread);
    }
    // No owner window: a tray program's box would otherwise open behind the
    // window the user is working in.
    const int answer = MessageBoxW(nullptr, to_wide(text).c_str(), to_wide(title).c_str(),
                                   MB_OK | MB_TOPMOST | MB_SETFOREGROUND | icon);
    const DWORD error = GetLastError();
    {
      const std::lock_guard lock(boxes_mutex_);
      box_threads_.erase(thread);
      // The quit message that closed the box was posted again by its loop.
      // A worker drops it; on the UI thread it is the loop's own to end on.
      if (closing_boxes_ && !on_ui) {
        while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        return ok();
      }
    }
    if (answer == 0) return fail(windows::win32_error_text(error));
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
    const std::wstring folder = to_wide(request.default_folder);
    // The folder goes into the proposed name: since Windows 7 the dialog
    // opens in the last folder the user chose whenever the initial folder is
    // the one it was first given, and a path in the name is the one start
    // it always honours.
    std::wstring file = to_wide(request.default_name);
    if (!folder.empty() && !file.empty()) {
      file = folder + (folder.back() == L'\\' || folder.back() == L'/' ? L"" : L"\\") + file;
    }
    file.resize(std::max<std::size_t>(file.size() + 1, 32768), L'\0');
    const std::wstring title = to_wide(request.title);
    const std::wstring extension = to_wide(request.default_extension);
    // Owned by the page's window, the dialog opens above it (the screenshot
    // windows stay on top of everything else) and keeps it from being used
    // meanwhile.
    HWND owner = nullptr;
    if (!request.owner_label.empty()) {
      if (const auto handle = native_handle(request.owner_label); handle && handle->kind == NativeHandle::Kind::win32) {
        owner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle->value));
      }
    }
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    // Added to a name typed without an extension, before the dialog asks
    // about replacing a file, so "shot" is saved as "shot.png".
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    dialog.lpstrFilter = request.filters.empty() ? nullptr : filter.c_str();
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
    // Without a name to carry it, the folder is the initial one.
    dialog.lpstrInitialDir = folder.empty() || !request.default_name.empty() ? nullptr : folder.c_str();
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&dialog)) {
      const DWORD error = CommDlgExtendedError();
      if (error == 0) return std::optional<std::string>{};  // cancelled
      return fail("save dialog failed (error " + std::to_string(error) + ")");
    }
    return std::optional<std::string>(from_wide(file.c_str()));
  }

 private:
  // Always through the queue, also on the UI thread: for work that must not
  // run inside the caller (a window procedure that is still on the stack).
  // A task whose wake-up cannot be posted (the UI thread's queue is full)
  // is taken back before the failure is told, unless a wake-up of another
  // task took it to the UI thread meanwhile: a task said to have failed
  // never runs, and one said to be handed on always does.
  Status post(std::function<void()> task) {
    std::uint64_t number = 0;
    {
      const std::lock_guard lock(mutex_);
      if (ended_ || task_window_ == nullptr) return fail("the event loop is not running");
      number = ++tasks_posted_;
      tasks_.push_back({number, std::move(task)});
    }
    if (PostMessageW(task_window_, run_tasks_message, 0, 0)) return ok();
    const DWORD error = GetLastError();
    std::function<void()> taken_back;
    {
      const std::lock_guard lock(mutex_);
      const auto queued = std::ranges::find(tasks_, number, &NumberedTask::number);
      if (queued == tasks_.end()) return ok();
      taken_back = std::move(queued->run);
      tasks_.erase(queued);
    }
    return fail(windows::win32_error_text(error));
  }

  Status create_on_ui(const WindowSpec& spec) {
    if (windows_.contains(spec.label)) return ok();
    if (!apartment_.usable()) return fail(windows::win32_error_text(static_cast<unsigned long>(apartment_.result())));
    if (!windows::webview2_runtime_version()) return fail(std::string(windows::webview2_runtime_missing_text));
    auto window = PageWindow::create(spec, page_window_events(), options_.developer_tools);
    if (!window) return fail(window.error());
    auto page = std::move(*window);
    windows_.emplace(spec.label, page);
    {
      const std::lock_guard lock(labels_mutex_);
      labels_.insert(spec.label);
    }
    switch (environment_state_) {
      case EnvironmentState::ready:
        page->attach(environment_.Get());
        break;
      case EnvironmentState::failed:
        page->environment_failed(environment_failure_);
        break;
      case EnvironmentState::starting:
        break;
      case EnvironmentState::not_started:
        start_environment();
        break;
    }
    return ok();
  }

  void start_environment() {
    environment_state_ = EnvironmentState::starting;
    auto folder = windows::webview2_data_folder(options_.app_identifier);
    if (!folder) {
      environment_arrived(fail(folder.error()));
      return;
    }
    auto started = windows::start_webview2_environment(
        *folder, [this](Result<ICoreWebView2Environment*> environment) { environment_arrived(environment); });
    if (!started) environment_arrived(fail(started.error()));
  }

  // Every window's web view died with the browser process: each window lets
  // go of it and gets a new one from a new environment. Each window reports
  // the same crash; only the first, while the environment is ready, acts.
  void browser_failed() {
    if (environment_state_ != EnvironmentState::ready) return;
    for (auto& [label, window] : windows_) window->detach();
    environment_.Reset();
    log_line("the web view's browser process ended");
    schedule_restart();
  }

  // A browser that dies at every start is not started again and again: each
  // start waits longer than the one before, and after a few the windows stay
  // blank and the user is told once.
  void schedule_restart() {
    const auto decision = browser_restarts_.on_browser_failed();
    if (decision.give_up) {
      give_up_page_engine();
      return;
    }
    environment_state_ = EnvironmentState::starting;
    restarting_ = true;
    log_line("starting the web view again in " + std::to_string(decision.pause.count()) + " ms");
    if (SetTimer(task_window_, restart_timer, static_cast<UINT>(decision.pause.count()), nullptr) == 0) {
      start_environment();
    }
  }

  void give_up_page_engine() {
    restarting_ = false;
    environment_state_ = EnvironmentState::failed;
    environment_failure_ = std::string(windows::webview2_keeps_failing_text);
    for (auto& [label, window] : windows_) window->environment_failed(environment_failure_);
    log_line(environment_failure_);
    tell_user(PageWindowsTrouble::browser_keeps_failing);
  }

  // Once per kind, in the user's language, by whoever the program named;
  // after the web view's handler has returned, as the program's box may
  // run a loop of its own.
  void tell_user(PageWindowsTrouble trouble) {
    if (!trouble_notices_.should_tell(trouble) || !options_.tell_page_windows_trouble) return;
    (void)post([this, trouble] { options_.tell_page_windows_trouble(trouble); });
  }

  void environment_arrived(const Result<ICoreWebView2Environment*>& environment) {
    if (!environment && restarting_) {
      log_line("the web view could not be started again: " + environment.error());
      schedule_restart();
      return;
    }
    restarting_ = false;
    if (!environment) {
      environment_state_ = EnvironmentState::failed;
      environment_failure_ = environment.error();
      for (auto& [label, window] : windows_) window->environment_failed(environment_failure_);
      // Nothing starts it again: every window stays blank.
      tell_user(PageWindowsTrouble::windows_left_blank);
      return;
    }
    environment_state_ = EnvironmentState::ready;
    environment_ = *environment;
    for (auto& [label, window] : windows_) window->attach(environment_.Get());
  }

  windows::PageWindowEvents page_window_events() {
    windows::PageWindowEvents events;
    events.asset = [this](std::string_view path) { return options_.assets(path); };
    events.message = [this](std::string_view label, std::uint64_t generation, std::string text) {
      // Handled after the web view's message handler returned: a command may
      // run a modal loop (the Save as dialog), which WebView2 does not
      // support inside its handlers (other windows would stall meanwhile).
      // The queue keeps the page's order.
      (void)post([this, label = std::string(label), generation, text = std::move(text)] {
        const auto found = windows_.find(label);
        if (found == windows_.end()) return;
        const PageWindowFacts facts{found->second->focused(), found->second->title()};
        route_page_message(PageMessageContext{*this, grants_, invoke_handler_, frame_sender_,
                                              PageLoad{label, generation}, facts},
                           text);
      });
    };
    events.browser_process_failed = [this] {
      (void)post([this] { browser_failed(); });
    };
    events.left_blank = [this](PageWindowsTrouble trouble) { tell_user(trouble); };
    events.loaded = [this](std::string_view label) {
      browser_restarts_.on_browser_working();
      const auto found = windows_.find(label);
      if (found == windows_.end()) return;
      // A copy: the hook may change the window table.
      const WindowSpec spec_copy = found->second->spec();
      if (spec_copy.on_page_load) spec_copy.on_page_load(label);
    };
    events.close_requested = [this](std::string_view label) {
      if (!event_handler_) return CloseDecision::close;
      return event_handler_(WindowEvent{WindowEvent::Kind::close_requested, std::string(label), false});
    };
    events.focus_changed = [this](std::string_view label, bool focused) {
      if (event_handler_) (void)event_handler_(WindowEvent{WindowEvent::Kind::focus_changed, std::string(label), focused});
    };
    events.destroyed = [this](std::string_view label) { forget_window(label); };
    events.open_in_browser = [](std::string url) { open_in_browser(url); };
    return events;
  }

  // A window allowed to close: its label is free at once, the object goes
  // after the window procedure that asked has returned.
  void forget_window(std::string_view label) {
    const auto found = windows_.find(label);
    if (found == windows_.end()) return;
    {
      const std::lock_guard lock(labels_mutex_);
      labels_.erase(labels_.find(label));
    }
    closing_.push_back(found->second);
    windows_.erase(found);
    (void)post([this] {
      for (auto& window : closing_) window->destroy();
      closing_.clear();
    });
  }

  Status with_window(std::string_view label, std::function<Status(PageWindow&)> change) {
    return answer_on_ui<Status>(*this, [this, name = std::string(label), change = std::move(change)]() -> Status {
      const auto found = windows_.find(name);
      if (found == windows_.end()) return fail(window_not_found_text(name));
      return change(*found->second);
    });
  }

  template <class T>
  Result<T> query(std::string_view label, std::function<T(PageWindow&)> read) {
    return answer_on_ui<Result<T>>(*this, [this, name = std::string(label), read = std::move(read)]() -> Result<T> {
      const auto found = windows_.find(name);
      if (found == windows_.end()) return fail(window_not_found_text(name));
      return read(*found->second);
    });
  }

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
    if (message == WM_TIMER && wparam == restart_timer && self != nullptr) {
      KillTimer(window, restart_timer);
      self->start_environment();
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
        task = std::move(tasks_.front().run);
        tasks_.pop_front();
      }
      task();
    }
  }

  // Tasks still queued never run. Each goes here, outside the lock, and a
  // thread waiting for its answer hears at once that none will come.
  void end() {
    close_message_boxes();
    std::deque<NumberedTask> dropped;
    {
      const std::lock_guard lock(mutex_);
      ended_ = true;
      dropped.swap(tasks_);
    }
    dropped.clear();
  }

  // A box waits for the user on the thread that asked for it. Its modal loop
  // ends on a quit message, which each such thread is sent once the program
  // quits, so no thread is left waiting on a box of a program that is gone.
  void close_message_boxes() {
    const std::lock_guard lock(boxes_mutex_);
    closing_boxes_ = true;
    for (const DWORD thread : box_threads_) PostThreadMessageW(thread, WM_QUIT, 0, 0);
  }

  HostOptions options_;
  std::thread::id ui_thread_;
  windows::ComApartment apartment_;  // the web view wants a single-threaded apartment
  HWND task_window_{nullptr};
  std::mutex boxes_mutex_;
  std::set<DWORD> box_threads_;  // threads showing a message box now
  bool closing_boxes_{false};
  std::mutex mutex_;
  struct NumberedTask {
    std::uint64_t number;
    std::function<void()> run;
  };
  std::deque<NumberedTask> tasks_;
  std::uint64_t tasks_posted_{0};
  bool ended_{false};
  std::optional<int> exit_code_;
  InvokeHandler invoke_handler_;
  WindowEventHandler event_handler_;
  PageGrants grants_;
  // Frames from any thread go to their page load on the UI thread.
  FrameSender frame_sender_ = [this](const PageLoad& load, std::string frame) {
    (void)run_on_ui([this, load, frame = std::move(frame)]() mutable {
      const auto found = windows_.find(load.label);
      if (found != windows_.end()) found->second->send_to_load(load.generation, std::move(frame));
    });
  };
  EnvironmentState environment_state_{EnvironmentState::not_started};
  std::string environment_failure_;
  platform::BrowserRestarts browser_restarts_;  // UI thread only
  platform::PageTroubleNotices trouble_notices_;  // UI thread only
  bool restarting_{false};                      // a new browser is on its way after a failure
  Microsoft::WRL::ComPtr<ICoreWebView2Environment> environment_;
  std::map<std::string, std::shared_ptr<PageWindow>, std::less<>> windows_;  // UI thread only
  std::vector<std::shared_ptr<PageWindow>> closing_;                          // UI thread only
  mutable std::mutex labels_mutex_;
  std::set<std::string, std::less<>> labels_;  // readable from any thread
};

}  // namespace

std::optional<std::string> page_windows_unavailable() {
  if (windows::webview2_runtime_version()) return std::nullopt;
  return std::string(windows::webview2_runtime_missing_text);
}

std::unique_ptr<Host> make_native_host(HostOptions options) {
  // Sizes are logical pixels on every monitor: the process handles DPI
  // itself rather than being stretched by the system.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  return std::make_unique<WindowsHost>(std::move(options));
}

}  // namespace velutrin::platform
