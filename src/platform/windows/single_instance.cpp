#include "platform/single_instance.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>

#include "platform/windows/error_text.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform {
namespace {

using namespace std::chrono_literals;
using windows::to_wide;

constexpr std::size_t max_message = 64U * 1024U;
constexpr ULONG_PTR message_tag = 0x56454C55;  // "VELU": other WM_COPYDATA senders are ignored
constexpr int forward_attempts = 100;          // with 20 ms between: two seconds

std::wstring window_class(const std::string& app_id) { return to_wide(app_id + ".instance"); }

// The first instance: a session-local named mutex whose existence marks it, and a message-only window on its
// own thread that takes the messages of later launches.
class WindowInstance final : public InstanceGuard {
 public:
  WindowInstance(HANDLE mutex, std::wstring class_name, std::function<void(std::string)> on_message)
      : mutex_(mutex), class_name_(std::move(class_name)), on_message_(std::move(on_message)) {}

  Status start(Spawner& spawner) {
    auto thread = spawner.spawn({"velutrin-instance", 0}, [this] { listen(); });
    if (!thread) return fail(thread.error());
    thread_ = std::move(*thread);
    std::unique_lock lock(state_mutex_);
    ready_.wait(lock, [this] { return started_; });
    if (window_ == nullptr) return fail(start_error_);
    return ok();
  }

  ~WindowInstance() override {
    {
      const std::lock_guard lock(state_mutex_);
      if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
    }
    thread_.join();
    CloseHandle(mutex_);
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<WindowInstance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_COPYDATA && self != nullptr) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      if (data->dwData != message_tag || data->cbData > max_message) return FALSE;
      std::string text(static_cast<const char*>(data->lpData), data->cbData);
      self->on_message_(std::move(text));
      return TRUE;
    }
    if (message == WM_CLOSE) {
      DestroyWindow(window);
      return 0;
    }
    if (message == WM_DESTROY) {
      PostQuitMessage(0);
      return 0;
    }
    (void)wparam;
    return DefWindowProcW(window, message, wparam, lparam);
  }

  void listen() {
    WNDCLASSEXW klass{};
    klass.cbSize = sizeof(klass);
    klass.lpfnWndProc = &WindowInstance::procedure;
    klass.hInstance = GetModuleHandleW(nullptr);
    klass.lpszClassName = class_name_.c_str();
    RegisterClassExW(&klass);  // may exist from an earlier instance of this process
    HWND window = CreateWindowExW(0, class_name_.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  klass.hInstance, this);
    {
      const std::lock_guard lock(state_mutex_);
      window_ = window;
      if (window == nullptr) start_error_ = windows::win32_error_text(GetLastError());
      started_ = true;
    }
    ready_.notify_all();
    if (window == nullptr) return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    const std::lock_guard lock(state_mutex_);
    window_ = nullptr;
  }

  HANDLE mutex_;
  std::wstring class_name_;
  std::function<void(std::string)> on_message_;
  std::mutex state_mutex_;
  std::condition_variable ready_;
  bool started_{false};
  HWND window_{nullptr};
  std::string start_error_;
  Thread thread_;
};

Status forward(const std::wstring& class_name, const std::string& message, Sleeper* sleeper) {
  COPYDATASTRUCT data{};
  data.dwData = message_tag;
  data.cbData = static_cast<DWORD>(message.size());
  data.lpData = const_cast<char*>(message.data());
  for (int attempt = 0; attempt < forward_attempts; ++attempt) {
    if (attempt > 0 && sleeper != nullptr) sleeper->sleep_for(20ms);
    // The instance may still be starting: its mutex exists before its window.
    HWND window = FindWindowExW(HWND_MESSAGE, nullptr, class_name.c_str(), nullptr);
    if (window == nullptr) continue;
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000,
                            &answer) != 0 &&
        answer == TRUE) {
      return ok();
    }
  }
  return fail("the running instance does not answer");
}

}  // namespace

Result<InstanceClaim> claim_single_instance(const SingleInstanceOptions& options, const std::string& message,
                                            std::function<void(std::string message)> on_message) {
  if (message.size() > max_message) return fail("arguments too long to hand over");
  if (options.spawner == nullptr) return fail("single instance needs a spawner");
  // "Local\" keeps the name inside this logon session.
  const std::wstring mutex_name = to_wide("Local\\" + options.app_id + ".instance");
  HANDLE mutex = CreateMutexW(nullptr, FALSE, mutex_name.c_str());
  if (mutex == nullptr) return fail(windows::win32_error_text(GetLastError()));
  const bool exists = GetLastError() == ERROR_ALREADY_EXISTS;
  const std::wstring class_name = window_class(options.app_id);
  if (exists) {
    CloseHandle(mutex);
    if (auto sent = forward(class_name, message, options.sleeper); !sent) return fail(sent.error());
    return InstanceClaim{nullptr, true};
  }
  auto instance = std::make_unique<WindowInstance>(mutex, class_name, std::move(on_message));
  if (auto started = instance->start(*options.spawner); !started) return fail(started.error());
  return InstanceClaim{std::move(instance), false};
}

}  // namespace velutrin::platform
