#include "platform/threads.h"

#include <windows.h>
#include <process.h>

#include "common/thread_body.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform {
namespace {

struct StartBlock {
  std::function<void()> body;
  std::string name;
  std::function<void()> on_failure;
  bool serves_input;
};

// SetThreadDescription exists from Windows 10 1607 on; looked up at run time
// so the program still starts where it is missing.
void set_thread_name(const std::string& name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  const auto set_description =
      reinterpret_cast<SetDescription>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (set_description == nullptr) return;
  const std::wstring wide = windows::to_wide(name);
  set_description(GetCurrentThread(), wide.c_str());
}

unsigned __stdcall thread_entry(void* raw) {
  std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(raw));
  if (!start->name.empty()) set_thread_name(start->name);
  // Highest, not time-critical: the callbacks are short and never wait, and
  // this is enough to run ahead of the normal threads that keep a busy PC
  // busy, while a fault that kept the thread running would still leave the
  // rest of the desktop its share.
  if (start->serves_input) (void)SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  run_thread_body(start->name, start->body, start->on_failure);
  return 0;
}

class Win32Thread final : public ThreadControl {
 public:
  explicit Win32Thread(HANDLE handle) : handle_(handle) {}
  ~Win32Thread() override { close(); }
  void join() override {
    if (handle_ != nullptr) WaitForSingleObject(handle_, INFINITE);
    close();
  }
  void detach() override { close(); }

 private:
  void close() {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
  }
  HANDLE handle_;
};

class Win32Spawner final : public Spawner {
 public:
  Result<Thread> spawn(const ThreadOptions& options, std::function<void()> body) override {
    auto start = std::make_unique<StartBlock>(StartBlock{std::move(body), options.name, options.on_failure, options.serves_input});
    const auto stack = static_cast<unsigned>(options.stack_size_bytes);
    const uintptr_t handle = _beginthreadex(nullptr, stack, &thread_entry, start.get(),
                                            options.stack_size_bytes != 0 ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0,
                                            nullptr);
    if (handle == 0) {
      return fail("cannot create thread " + options.name + ": error " + std::to_string(GetLastError()));
    }
    start.release();  // owned by the new thread now
    return Thread(std::make_unique<Win32Thread>(reinterpret_cast<HANDLE>(handle)));
  }
};

}  // namespace

std::unique_ptr<Spawner> make_system_spawner() { return std::make_unique<Win32Spawner>(); }

}  // namespace velutrin::platform
