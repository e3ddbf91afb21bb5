// The system's request to end, as Windows makes it. A windowed program hears
// sign-out and shut-down only as WM_QUERYENDSESSION and WM_ENDSESSION, sent
// to its top-level windows (never to message-only ones); a console control
// handler still serves Ctrl+C and console close when a console is attached.
// Both hand the request on. After WM_ENDSESSION returns, Windows may end the
// process at any moment, so the window's thread holds that message until the
// program has run its quit steps (the watch's end), for a bounded time.
#include "platform/termination.h"

#include <windows.h>

#include <atomic>
#include <future>
#include <mutex>

#include "platform/windows/error_text.h"
#include "platform/windows/hidden_window.h"

namespace velutrin::platform {
namespace {

constexpr wchar_t kWindowClass[] = L"VelutrinSessionEndWindow";
// Windows offers to end a program that keeps the session waiting after
// about five seconds; the quit steps take well under that.
constexpr DWORD kQuitStepsWait = 5000;

std::mutex g_mutex;
std::function<void()> g_on_request;  // the one handler Windows can call
HANDLE g_quit_done = nullptr;        // the watch's: set when the quit steps are done

// A console's close, sign-out and shut-down end the process as soon as the
// handler returns, like WM_ENDSESSION: the handler holds them until the
// quit steps are done, for the same bounded time. Ctrl+C and Ctrl+Break
// leave the process running, so they only hand the request on.
BOOL WINAPI on_control(DWORD event) {
  std::function<void()> handler;
  HANDLE quit_done = nullptr;
  {
    const std::lock_guard lock(g_mutex);
    handler = g_on_request;
    // A copy of its own: the watch may close the event while this waits.
    if (g_quit_done != nullptr) {
      DuplicateHandle(GetCurrentProcess(), g_quit_done, GetCurrentProcess(), &quit_done, SYNCHRONIZE, FALSE, 0);
    }
  }
  if (!handler) {
    if (quit_done != nullptr) CloseHandle(quit_done);
    return FALSE;
  }
  handler();
  if (quit_done != nullptr) {
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
      WaitForSingleObject(quit_done, kQuitStepsWait);
    }
    CloseHandle(quit_done);
  }
  return TRUE;
}

class SessionEndWatch final : public TerminationWatch {
 public:
  explicit SessionEndWatch(std::function<void()> on_request)
      : on_request_(std::move(on_request)), quit_done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

  ~SessionEndWatch() override {
    SetConsoleCtrlHandler(&on_control, FALSE);
    {
      const std::lock_guard lock(g_mutex);
      g_on_request = nullptr;
      g_quit_done = nullptr;
    }
    // The quit steps are done: a held WM_ENDSESSION may return now.
    if (quit_done_ != nullptr) SetEvent(quit_done_);
    if (thread_id_ != 0) PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
    if (quit_done_ != nullptr) CloseHandle(quit_done_);
  }
  SessionEndWatch(const SessionEndWatch&) = delete;
  SessionEndWatch& operator=(const SessionEndWatch&) = delete;

  [[nodiscard]] HANDLE quit_done() const { return quit_done_; }

  Status start(Spawner& spawner) {
    if (quit_done_ == nullptr) return fail(windows::win32_error_text(GetLastError()));
    std::promise<Status> created;
    auto created_result = created.get_future();
    auto thread = spawner.spawn(ThreadOptions{"velutrin-session-end", 0, {}},
                                [this, &created] { run(created); });
    if (!thread) return fail(thread.error());
    thread_ = std::move(*thread);
    return created_result.get();
  }

 private:
  void run(std::promise<Status>& created) {
    // Top-level and never shown: the session messages go to top-level windows.
    HWND window = windows::create_hidden_top_level_window(kWindowClass, &SessionEndWatch::procedure, L"Velutrin", this);
    if (window == nullptr) {
      created.set_value(fail(windows::win32_error_text(GetLastError())));
      return;
    }
    thread_id_ = GetCurrentThreadId();
    created.set_value(ok());
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    DestroyWindow(window);
  }

  void on_session_end() {
    on_request_();
    WaitForSingleObject(quit_done_, kQuitStepsWait);
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* watch = reinterpret_cast<SessionEndWatch*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (watch != nullptr) {
      // Nothing here needs the user: the session may end.
      if (message == WM_QUERYENDSESSION) return TRUE;
      if (message == WM_ENDSESSION) {
        if (wparam != FALSE) watch->on_session_end();
        return 0;
      }
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  std::function<void()> on_request_;
  HANDLE quit_done_;
  std::atomic<DWORD> thread_id_{0};
  Thread thread_;
};

}  // namespace

Result<std::unique_ptr<TerminationWatch>> watch_termination_requests(Spawner& spawner,
                                                                    std::function<void()> on_request) {
  auto watch = std::make_unique<SessionEndWatch>(on_request);
  if (auto started = watch->start(spawner); !started) return fail("cannot watch for the session's end: " + started.error());
  {
    const std::lock_guard lock(g_mutex);
    g_on_request = std::move(on_request);
    g_quit_done = watch->quit_done();
  }
  if (SetConsoleCtrlHandler(&on_control, TRUE) == 0) return fail("cannot watch for termination requests");
  return std::unique_ptr<TerminationWatch>(std::move(watch));
}

}  // namespace velutrin::platform
