/*
 * Starts named POSIX threads and hands back an object that joins or detaches each one. The spawner
 * packs body, name and failure callback into a heap block, which passes to the new thread once
 * creation succeeds; the thread frees it when its body is done.
 */
#include "platform/threads.h"

#include <pthread.h>

#include <cstring>

#include "common/thread_body.h"

namespace velutrin::platform {
namespace {

struct StartBlock {
  std::function<void()> body;
  std::string name;
  std::function<void()> on_failure;
};

void* thread_entry(void* raw) {
  std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(raw));
  if (!start->name.empty()) {
    // Linux limits thread names to 15 bytes; the rest is dropped.
    const std::string short_name = start->name.substr(0, 15);
    // The call refuses longer names outright, hence the cut: "velutrin-signals" has 16 bytes and
    // shows as "velutrin-signal".
    pthread_setname_np(pthread_self(), short_name.c_str());
  }
  run_thread_body(start->name, start->body, start->on_failure);
  return nullptr;
}

class PosixThread final : public ThreadControl {
 public:
  explicit PosixThread(pthread_t handle) : handle_(handle) {}
  ~PosixThread() override {
    if (!done_) pthread_detach(handle_);
  }
  void join() override {
    if (!done_) pthread_join(handle_, nullptr);
    done_ = true;
  }
  void detach() override {
    if (!done_) pthread_detach(handle_);
    done_ = true;
  }

 private:
  pthread_t handle_;
  // A pthread handle may be joined or detached only once; this flag makes later calls, and the
  // destructor's detach, do nothing.
  bool done_{false};
};

class PosixSpawner final : public Spawner {
 public:
  Result<Thread> spawn(const ThreadOptions& options, std::function<void()> body) override {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (options.stack_size_bytes != 0) pthread_attr_setstacksize(&attributes, options.stack_size_bytes);
    auto start = std::make_unique<StartBlock>(StartBlock{std::move(body), options.name, options.on_failure});
    pthread_t handle{};
    const int error = pthread_create(&handle, &attributes, &thread_entry, start.get());
    pthread_attr_destroy(&attributes);
    if (error != 0) {
      // pthread_create returns its error code instead of setting errno. The block is still owned
      // here and is freed on return.
      return fail("cannot create thread " + options.name + ": " + std::strerror(error));
    }
    start.release();  // owned by the new thread now
    return Thread(std::make_unique<PosixThread>(handle));
  }
};

}  // namespace

std::unique_ptr<Spawner> make_system_spawner() { return std::make_unique<PosixSpawner>(); }

}  // namespace velutrin::platform
