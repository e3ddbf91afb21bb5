// The quit's order whatever order the parts were made in, and a quit asked
// for twice (the event loop's end and the system's end of the session).
#include "main/quit_sequence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace velutrin::app {
namespace {

using Stage = QuitSequence::Stage;

TEST(QuitSequence, RunsStageByStageOnceWhoeverAsks) {
  QuitSequence quit;
  std::vector<std::string> done;
  quit.add(Stage::stop_threads, [&done] { done.emplace_back("threads"); });
  quit.add(Stage::join_workers, [&done] {
    // A second caller arrives while the first is still joining.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done.emplace_back("workers");
  });
  quit.add(Stage::cancel_long_work, [&done] { done.emplace_back("cancel download"); });
  quit.add(Stage::stop_intake, [&done] { done.emplace_back("launches"); });
  quit.add(Stage::cancel_long_work, [&done] { done.emplace_back("cancel sign-in"); });
  quit.add(Stage::stop_intake, [&done] { done.emplace_back("page calls"); });

  std::thread first([&quit] { quit.run(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  quit.run();
  // The second call returned only after the first had finished.
  EXPECT_EQ(done, (std::vector<std::string>{"launches", "page calls", "cancel download", "cancel sign-in", "workers",
                                            "threads"}));
  first.join();
  EXPECT_TRUE(quit.ran());
  EXPECT_EQ(done.size(), 6U);
}

}  // namespace
}  // namespace velutrin::app
