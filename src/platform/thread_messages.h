// A thread's message queue: the loop a hook thread runs, and posting to it.
#pragma once

#include <cstdint>

#include "platform/input_types.h"

namespace velutrin::platform {

class ThreadMessages {
 public:
  virtual ~ThreadMessages() = default;
  [[nodiscard]] virtual ThreadId current_thread_id() = 0;
  // Gives the calling thread its message queue now. Windows refuses a post
  // to a thread that has none yet (it makes one at the thread's first window
  // call): a thread makes it before it publishes its id for posts.
  virtual void make_message_queue() {}
  // GetMessageW for the calling thread, any window, no filter: > 0 for a
  // message, 0 for wm::quit, -1 on failure. Low-level hook callbacks of this
  // thread run inside this call.
  virtual int get_message(ThreadMessage& message) = 0;
  // TranslateMessage then DispatchMessageW.
  virtual void dispatch_message(const ThreadMessage& message) = 0;
  // PostThreadMessageW: false for thread 0, an unknown thread or a full queue.
  virtual bool post_thread_message(ThreadId thread, std::uint32_t message, std::uint64_t wparam,
                                   std::int64_t lparam) = 0;
  // PostMessageW to a window's queue.
  virtual bool post_message(Hwnd window, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) = 0;
  // PostQuitMessage for the calling thread.
  virtual void post_quit_message(int exit_code) = 0;
};

}  // namespace velutrin::platform
