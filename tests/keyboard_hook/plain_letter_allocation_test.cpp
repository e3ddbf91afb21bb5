// A plain letter is most of what the hook ever sees: its road through the
// hook callback and the engine must not allocate.
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "hook_engine_fixture.h"

namespace velutrin::keyboard_hook::testing {
namespace {

using speech::testing::AllocationCounter;

TEST_F(HookEngineTest, PlainLetterAllocatesNothing) {
  desktop.open_window();
  const platform::KeyboardHookEvent letter{'G', 0x22, 0, 0, 0};
  // The first key of a window builds the focus record and asks the worker
  // for the window's details: that may allocate, once.
  (void)hook.proc(0, platform::wm::keydown, &letter);
  (void)hook.proc(0, platform::wm::keyup, &letter);
  AllocationCounter::start();
  for (int i = 0; i < 100; ++i) {  // past the 32 characters a word keeps
    (void)hook.proc(0, platform::wm::keydown, &letter);
    (void)hook.proc(0, platform::wm::keyup, &letter);
  }
  EXPECT_EQ(AllocationCounter::stop(), 0U);
  EXPECT_EQ(engine.current_word().size(), 32U);
}

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
