// The outermost frame of every thread the program starts. An exception that
// leaves a thread's body ends the whole process (std::terminate), so it is
// caught here instead: one log line names the thread (not the exception's
// text, which may hold user data), and the owner hears of it.
#pragma once

#include <functional>
#include <string_view>

namespace velutrin {

// Runs `body`; when it throws, logs "thread <name> stopped by an unexpected
// failure" and then runs `on_failure` (when set) on this thread. Never throws.
void run_thread_body(std::string_view name, const std::function<void()>& body,
                     const std::function<void()>& on_failure) noexcept;

}  // namespace velutrin
