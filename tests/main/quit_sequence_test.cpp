// The quit's order whatever order the parts were made in, each step once.
#include "main/quit_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velutrin::app {
namespace {

using Stage = QuitSequence::Stage;

TEST(QuitSequence, RunsStageByStageOnce) {
  QuitSequence quit;
  std::vector<std::string> done;
  quit.add(Stage::stop_threads, [&done] { done.emplace_back("threads"); });
  quit.add(Stage::join_workers, [&done] { done.emplace_back("workers"); });
  quit.add(Stage::cancel_long_work, [&done] { done.emplace_back("cancel download"); });
  quit.add(Stage::stop_intake, [&done] { done.emplace_back("launches"); });
  quit.add(Stage::cancel_long_work, [&done] { done.emplace_back("cancel sign-in"); });
  quit.add(Stage::stop_intake, [&done] { done.emplace_back("page calls"); });

  quit.run();
  EXPECT_EQ(done, (std::vector<std::string>{"launches", "page calls", "cancel download", "cancel sign-in", "workers",
                                            "threads"}));
  quit.run();
  EXPECT_EQ(done.size(), 6U) << "a step ran twice";
}

}  // namespace
}  // namespace velutrin::app
