#include "platform/single_instance.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/windows/error_text.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform {
namespace {

using namespace std::chrono_literals;
using windows::to_wide;

constexpr std::size_t max_message = 64U * 1024U;
constexpr ULONG_PTR message_tag = 0x56454C55;  // "VELU": other WM_COPYDATA senders are ignored
// WM_COPYDATA's answers: TRUE once taken; this one from an instance that
// quits (0 is any other refusal, or no answer at all).
constexpr LRESULT quitting_answer = 2;

std::wstring window_class(const std::string& app_id) { return to_wide(app_id + ".instance"); }

// The first instance: a session-local named mutex whose existence marks it, and a message-only window on its
// own thread that takes the messages of later launches.
class WindowInstance final : public InstanceGuard {
 public:
  WindowInstance(HANDLE mutex, std::wstring class_name, std::function<LaunchAnswer(std::string)> on_message)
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

  // The window goes on answering until the claim goes: a launch meanwhile
  // hears that this instance is quitting, waits for the claim and, should it
  // give up, knows that nothing is wrong.
  void stop_taking_launches() override {
    const std::lock_guard lock(serving_);
    taking_ = false;
  }

  // The window goes first, so a later launch finds nobody to hand its
  // message to while the mutex still tells it to wait.
  ~WindowInstance() override {
    stop_taking_launches();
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
      switch (self->answer(std::move(text))) {
        case LaunchAnswer::taken: return TRUE;
        case LaunchAnswer::quitting: return quitting_answer;
        case LaunchAnswer::not_now: return FALSE;
      }
      return FALSE;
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

  // The launch learns whether it was taken only once it was; taking it only
  // hands it on, so the answer follows at once.
  LaunchAnswer answer(std::string message) {
    const std::lock_guard lock(serving_);
    return taking_ ? on_message_(std::move(message)) : LaunchAnswer::quitting;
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
  std::function<LaunchAnswer(std::string)> on_message_;
  // Held while a message is handed to `on_message_`, so that nothing is
  // handed on once stop_taking_launches() has returned.
  std::mutex serving_;
  bool taking_{true};
  std::mutex state_mutex_;
  std::condition_variable ready_;
  bool started_{false};
  HWND window_{nullptr};
  std::string start_error_;
  Thread thread_;
};

// What one try at handing the message over came to. `unanswered`: the
// instance's window was sent the message and did not answer in time; the
// system still hands it over once the window's thread runs again, so it is
// never sent again.
enum class HandOver : std::uint8_t { taken, quitting, not_now, unanswered };

using Deadline = std::chrono::steady_clock::time_point;

// One try at handing the message to the instance that holds the mutex, by
// `deadline`: not now while it has no window (starting or quitting), while
// its window's thread looks hung (the message is then not sent) or when the
// window went meanwhile.
HandOver hand_over(const std::wstring& class_name, const std::string& message, Deadline deadline) {
  HWND window = FindWindowExW(HWND_MESSAGE, nullptr, class_name.c_str(), nullptr);
  if (window == nullptr) return HandOver::not_now;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return HandOver::not_now;
  COPYDATASTRUCT data{};
  data.dwData = message_tag;
  data.cbData = static_cast<DWORD>(message.size());
  data.lpData = const_cast<char*>(message.data());
  DWORD_PTR answer = 0;
  SetLastError(ERROR_SUCCESS);
  if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                          static_cast<UINT>(left.count()), &answer) == 0) {
    // A thread that looks hung is not sent the message at all, and a window
    // that went took nothing; only a wait that ran out leaves it on its way.
    const bool waited_out = GetLastError() == ERROR_TIMEOUT && std::chrono::steady_clock::now() >= deadline;
    return waited_out ? HandOver::unanswered : HandOver::not_now;
  }
  if (answer == TRUE) return HandOver::taken;
  return answer == static_cast<DWORD_PTR>(quitting_answer) ? HandOver::quitting : HandOver::not_now;
}

}  // namespace

Result<InstanceClaim> claim_single_instance(const SingleInstanceOptions& options, const std::string& message,
                                            std::function<LaunchAnswer(std::string message)> on_message) {
  if (message.size() > max_message) return fail("arguments too long to hand over");
  if (options.spawner == nullptr) return fail("single instance needs a spawner");
  // "Local\" keeps the name inside this logon session.
  const std::wstring mutex_name = to_wide("Local\\" + options.app_id + ".instance");
  const std::wstring class_name = window_class(options.app_id);
  // While the mutex exists, this launch hands the instance the message; one
  // without its window (starting, or quitting with its hooks still in place)
  // is waited for until it listens or its mutex goes.
  HANDLE mutex = nullptr;
  // Once the instance has said it quits, it does: between its window's end
  // and the mutex's, a try finds nobody, which is the same quit.
  bool heard_quitting = false;
  const Deadline give_up = std::chrono::steady_clock::now() + options.patience;
  for (int attempt = 0;; ++attempt) {
    if (attempt > 0 && options.sleeper != nullptr) options.sleeper->sleep_for(20ms);
    mutex = CreateMutexW(nullptr, FALSE, mutex_name.c_str());
    if (mutex == nullptr) return fail(windows::win32_error_text(GetLastError()));
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    CloseHandle(mutex);
    const HandOver handed = hand_over(class_name, message, give_up);
    if (handed == HandOver::taken) return InstanceClaim{nullptr, true, false};
    if (handed == HandOver::quitting) {
      if (options.asks_to_quit) return InstanceClaim{nullptr, false, true};
      heard_quitting = true;
    }
    if (handed == HandOver::unanswered || std::chrono::steady_clock::now() >= give_up) {
      return fail(heard_quitting ? std::string(instance_quitting_text) + ": the running instance is quitting"
                                 : std::string(instance_busy_text) + ": the running instance does not answer");
    }
  }
  auto instance = std::make_unique<WindowInstance>(mutex, class_name, std::move(on_message));
  if (auto started = instance->start(*options.spawner); !started) return fail(started.error());
  return InstanceClaim{std::move(instance), false};
}

}  // namespace velutrin::platform
