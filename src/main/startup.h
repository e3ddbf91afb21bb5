// The first steps of the start that can end the process: building the
// compiled-in configuration on its own large-stack thread.
#pragma once

#include <cstddef>
#include <functional>

#include "common/result.h"
#include "common/spawner.h"
#include "shell/app_context.h"

namespace velutrin::app {

inline constexpr std::size_t context_stack_bytes = 8U * 1024U * 1024U;
inline constexpr int fatal_exit_code = 101;

// Runs `build` on a new thread with an 8 MiB stack and waits for it. The
// error is the fatal start-up message: the thread could not be started, or
// the construction failed on it.
Result<shell::AppContext> build_context_on_large_stack(Spawner& spawner,
                                                       const std::function<Result<shell::AppContext>()>& build);

}  // namespace velutrin::app
