/*
 * Builds the application context on a separate thread, blocks until that thread is done, and turns
 * a failed spawn, an error or an exception into one error text for the caller.
 */
#include "main/startup.h"

#include <exception>
#include <optional>

namespace velutrin::app {

Result<shell::AppContext> build_context_on_large_stack(Spawner& spawner,
                                                       const std::function<Result<shell::AppContext>()>& build) {
  std::optional<Result<shell::AppContext>> built;
  // Capturing locals by reference holds because the join below comes before either goes out of
  // scope.
  auto thread = spawner.spawn({"velutrin-context", context_stack_bytes}, [&built, &build] {
    try {
      built = build();
    } catch (const std::exception& error) {
      built = fail(error.what());
    } catch (...) {
      built = fail("an unexpected failure");
    }
  });
  if (!thread) return fail("unable to create thread with 8MiB stack");
  thread->join();
  if (!built) return fail("the generated application context failed during its creation");
  if (!*built) return fail("the generated application context failed during its creation: " + built->error());
  return std::move(**built);
}

}  // namespace velutrin::app
