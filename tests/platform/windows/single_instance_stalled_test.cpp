// A launch against an instance whose listening thread stalls, over the real
// window messages.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <future>
#include <thread>

#include "single_instance_fixture.h"

namespace velutrin::single_instance_tests {
namespace {

// The claim of an instance whose listening thread stalls (a debugger, a
// thrashing machine): its mutex and window are there, but the thread takes
// no message for `stall_ms` (or until it is let go), then runs as usual.
class StalledInstance {
 public:
  StalledInstance(const std::string& app_id, DWORD stall_ms)
      : mutex_(CreateMutexW(nullptr, FALSE, to_wide("Local\\" + app_id + ".instance").c_str())),
        class_name_(to_wide(app_id + ".instance")),
        let_go_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    std::promise<void> created;
    thread_ = std::thread([this, stall_ms, &created] {
      WNDCLASSEXW klass{};
      klass.cbSize = sizeof(klass);
      klass.lpfnWndProc = &StalledInstance::procedure;
      klass.hInstance = GetModuleHandleW(nullptr);
      klass.lpszClassName = class_name_.c_str();
      RegisterClassExW(&klass);
      HWND window = CreateWindowExW(0, class_name_.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    klass.hInstance, nullptr);
      created.set_value();
      WaitForSingleObject(let_go_, stall_ms);
      // Running again: whatever was sent meanwhile is taken now, and what
      // comes later at once.
      while (true) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        if (MsgWaitForMultipleObjects(1, &stop_, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0) break;
      }
      while (true) {
        MSG message;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) break;
        DispatchMessageW(&message);
      }
      DestroyWindow(window);
    });
    created.get_future().wait();
  }
  StalledInstance(const StalledInstance&) = delete;
  StalledInstance& operator=(const StalledInstance&) = delete;
  ~StalledInstance() {
    stop();
    CloseHandle(stop_);
    CloseHandle(let_go_);
    CloseHandle(mutex_);
  }
  // Lets the thread run, takes what was sent to it and ends it.
  void stop() {
    SetEvent(let_go_);
    SetEvent(stop_);
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] static int messages() { return messages_.load(); }

 private:
  static std::wstring to_wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA) {
      ++messages_;
      return TRUE;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  HANDLE mutex_;
  std::wstring class_name_;
  HANDLE let_go_;
  HANDLE stop_;
  std::thread thread_;
  static inline std::atomic<int> messages_{0};
};

// A launch against an instance that stalls waits a few seconds in all and
// gives up saying it was not answered (the program tells the user in a
// box), rather than trying again for minutes; whenever the instance runs
// again, it is handed the launch once at most.
TEST_F(SingleInstance, ALaunchAgainstAStoppedInstanceGivesUpWithinItsBound) {
  struct Case {
    const char* instance;
    DWORD stall_ms;
  };
  for (const Case& stalled_case : {Case{"stopped until the launch ended", INFINITE},
                                   Case{"running again a moment after the launch's wait", 6000}}) {
    SCOPED_TRACE(stalled_case.instance);
    const int before = StalledInstance::messages();
    auto settings = settings_;
    settings.app_id += std::to_string(stalled_case.stall_ms);
    StalledInstance stalled(settings.app_id, stalled_case.stall_ms);
    auto launch = std::async(std::launch::async, [&settings] {
      return platform::claim_single_instance(settings, "--open-window=settings",
                                             [](std::string) { return platform::LaunchAnswer::taken; });
    });
    const bool ended = launch.wait_for(30s) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the launch was still waiting after 30 s";
    stalled.stop();
    const auto later = launch.get();
    const int taken = StalledInstance::messages() - before;
    EXPECT_LE(taken, 1) << "the instance was handed the launch " << taken << " times";
    ASSERT_FALSE(later) << "the launch ended as if taken";
    EXPECT_TRUE(later.error().starts_with(platform::instance_busy_text)) << later.error();
  }
}

}  // namespace
}  // namespace velutrin::single_instance_tests
