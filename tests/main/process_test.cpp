// Starting a process: the path as given, exactly the arguments, the working
// folder, and no shell between (an argument with blanks and quotes arrives
// as one).
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace velutrin {
namespace {

std::string read_when_complete(const std::filesystem::path& path) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    if (text.str().find("end\n") != std::string::npos) return text.str();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

TEST(Process, StartsTheGivenFileWithItsArgumentsInItsFolder) {
  const auto folder = std::filesystem::temp_directory_path() / "velutrin-process-test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The helper: a shell script that records its working folder and arguments.
  const auto helper = folder / "record";
  {
    std::ofstream script(helper);
    script << "#!/bin/sh\npwd > out.txt\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> out.txt; done\necho end >> out.txt\n";
  }
  std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
  ASSERT_TRUE(platform::start_process(helper.string(), {"--open-window=settings", "two words; \"quoted\" $HOME"},
                                      folder.string()));
  const auto recorded = read_when_complete(folder / "out.txt");
  EXPECT_EQ(recorded, folder.string() + "\n[--open-window=settings]\n[two words; \"quoted\" $HOME]\nend\n");
  EXPECT_FALSE(platform::start_process((folder / "missing").string(), {}, folder.string()));
  std::filesystem::remove_all(folder);
}

TEST(Process, KnowsItsOwnExecutable) {
  const auto path = platform::current_executable_path();
  ASSERT_TRUE(path) << path.error();
  EXPECT_NE(path->find("velutrin_process_test"), std::string::npos);
}

}  // namespace
}  // namespace velutrin
