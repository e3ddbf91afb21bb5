// Starting a process: the path as given, exactly the arguments, the working
// folder, and no shell between: arguments with blanks, quotes, backslashes and
// shell characters arrive unchanged. The test starts its own executable,
// which records what it was given.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace velutrin {
namespace {

constexpr std::string_view record_option = "--record=";

std::string read_when_complete(const std::filesystem::path& path) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    if (text.str().ends_with("end\n")) return text.str();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

// The child may still be ending after it wrote its record, and Windows
// keeps a process's current folder from being removed until it has ended.
void remove_once_the_child_has_left(const std::filesystem::path& folder) {
  std::error_code error;
  for (int i = 0; i < 500; ++i) {
    std::filesystem::remove_all(folder, error);
    if (!error) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "the child's folder could not be removed: " << error.message();
}

// The child side: runs only when started with --record=<file>.
TEST(ProcessChild, RecordsItsArgumentsAndFolder) {
  const auto arguments = ::testing::internal::GetArgvs();
  std::string target;
  std::vector<std::string> rest;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i].starts_with(record_option)) target = arguments[i].substr(record_option.size());
    else if (!arguments[i].starts_with("--gtest_")) rest.push_back(arguments[i]);
  }
  if (target.empty()) GTEST_SKIP() << "started by a test only";
  std::ofstream out(target, std::ios::binary);
  out << std::filesystem::current_path().string() << "\n";
  for (const auto& argument : rest) out << "[" << argument << "]\n";
  const char* added = std::getenv("VELUTRIN_TEST_ADDED");
  out << "added: " << (added != nullptr ? added : "<none>") << "\n";
  out << "inherited: " << (std::getenv("VELUTRIN_TEST_INHERITED") != nullptr ? "yes" : "no") << "\n";
  out << "end\n";
}

TEST(Process, StartsTheGivenFileWithItsArgumentsInItsFolder) {
  const auto self = platform::current_executable_path();
  ASSERT_TRUE(self) << self.error();
  EXPECT_NE(self->find("velutrin_process_test"), std::string::npos);
  const auto folder = std::filesystem::temp_directory_path() /
                      ("velutrin-process-test-" +
                       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto record = folder / "out.txt";
  const std::vector<std::string> tricky{"two words; \"quoted\" $HOME %PATH%", "back\\slash\\\" end\\", "", "&|<>^"};
  std::vector<std::string> arguments{"--gtest_filter=ProcessChild.*", std::string(record_option) + record.string()};
  arguments.insert(arguments.end(), tricky.begin(), tricky.end());
  std::string expected = std::filesystem::canonical(folder).string() + "\n";
  for (const auto& argument : tricky) expected += "[" + argument + "]\n";
  // The child has this process's environment, with what the start adds.
  ASSERT_TRUE(platform::start_process(*self, arguments, folder.string()));
  EXPECT_EQ(read_when_complete(record), expected + "added: <none>\ninherited: yes\nend\n");
  std::filesystem::remove(record);
  ASSERT_TRUE(platform::start_process(*self, arguments, folder.string(),
                                      {{"VELUTRIN_TEST_ADDED", "for the instance 0f8e2c1a = one"}}));
  EXPECT_EQ(read_when_complete(record), expected + "added: for the instance 0f8e2c1a = one\ninherited: yes\nend\n");
  EXPECT_FALSE(platform::start_process((folder / "missing").string(), {}, folder.string()));
  remove_once_the_child_has_left(folder);
}

}  // namespace
}  // namespace velutrin
