#include "main/startup.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/threads.h"

namespace velutrin::app {
namespace {

class RecordingSpawner final : public Spawner {
 public:
  Result<Thread> spawn(const ThreadOptions& options, std::function<void()> body) override {
    seen = options;
    if (refuse) return fail("out of memory");
    return system->spawn(options, std::move(body));
  }
  std::unique_ptr<Spawner> system = platform::make_system_spawner();
  ThreadOptions seen;
  bool refuse{false};
};

Result<shell::AppContext> real_context() { return shell::build_app_context(shell::AssetStore{}); }

TEST(Startup, TheContextIsBuiltOnAThreadWithAnEightMebibyteStack) {
  RecordingSpawner spawner;
  const auto context = build_context_on_large_stack(spawner, real_context);
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->identity.identifier, "com.velutrin");
  EXPECT_EQ(spawner.seen.stack_size_bytes, 8388608U);
}

TEST(Startup, EachWayTheContextCanFailHasItsFatalMessage) {
  RecordingSpawner spawner;
  spawner.refuse = true;
  EXPECT_EQ(build_context_on_large_stack(spawner, real_context).error(), "unable to create thread with 8MiB stack");
  spawner.refuse = false;
  const auto failing = [] { return Result<shell::AppContext>(fail("version does not parse: x")); };
  EXPECT_EQ(build_context_on_large_stack(spawner, failing).error(),
            "the generated application context failed during its creation: version does not parse: x");
  const auto throwing = []() -> Result<shell::AppContext> { throw std::runtime_error("bad_alloc"); };
  EXPECT_EQ(build_context_on_large_stack(spawner, throwing).error(),
            "the generated application context failed during its creation: bad_alloc");
  const auto throwing_other = []() -> Result<shell::AppContext> { throw 42; };
  EXPECT_EQ(build_context_on_large_stack(spawner, throwing_other).error(),
            "the generated application context failed during its creation: an unexpected failure");
  EXPECT_EQ(fatal_exit_code, 101);
}

}  // namespace
}  // namespace velutrin::app
